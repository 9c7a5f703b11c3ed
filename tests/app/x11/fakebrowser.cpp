// Stands in for a browser: a window with an address field that notes, one line
// each in the log file, the keys pressed with Ctrl or Alt, the field's text
// whenever it changes and the text when Enter is pressed. The keys that would
// open the address bar, the bookmark library or a search box select the
// field's text, so a paste replaces it.
// Arguments: log file, window title.
#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QWidget>

namespace {

class Log {
 public:
  explicit Log(const QString& path) : file_(path) { file_.open(QIODevice::WriteOnly); }
  void Line(const QString& text) {
    file_.write(text.toUtf8() + '\n');
    file_.flush();
  }

 private:
  QFile file_;
};

class KeyNotes : public QObject {
 public:
  KeyNotes(Log& log, QLineEdit& field) : log_(log), field_(field) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != &field_ || event->type() != QEvent::KeyPress) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    const Qt::KeyboardModifiers mods = key->modifiers();
    if (!(mods & (Qt::ControlModifier | Qt::AltModifier))) return false;
    if (key->key() == Qt::Key_Control || key->key() == Qt::Key_Alt || key->key() == Qt::Key_Shift) {
      return false;
    }
    QString name;
    if (mods & Qt::ControlModifier) name += '^';
    if (mods & Qt::ShiftModifier) name += '+';
    if (mods & Qt::AltModifier) name += '%';
    name += QKeySequence(key->key()).toString();
    log_.Line("key:" + name);
    if (key->key() == Qt::Key_L || key->key() == Qt::Key_F || key->key() == Qt::Key_O) {
      field_.selectAll();
      return true;
    }
    return false;
  }

 private:
  Log& log_;
  QLineEdit& field_;
};

}  // namespace

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  if (argc < 3) return 2;
  Log log(QString::fromLocal8Bit(argv[1]));
  QWidget window;
  window.setWindowTitle(QString::fromUtf8(argv[2]));
  auto* layout = new QVBoxLayout(&window);
  auto* field = new QLineEdit(&window);
  layout->addWidget(field);
  KeyNotes notes(log, *field);
  field->installEventFilter(&notes);
  QObject::connect(field, &QLineEdit::textChanged,
                   [&](const QString& t) { log.Line("text:" + t); });
  QObject::connect(field, &QLineEdit::returnPressed, [&] { log.Line("enter:" + field->text()); });
  window.resize(400, 80);
  window.show();
  field->setFocus();
  return app.exec();
}
