// A small top-level window for the window-list tests; it stays until ended.
#include <QApplication>
#include <QWidget>

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QWidget window;
  window.setWindowTitle("qv-test-window");
  window.resize(200, 100);
  window.show();
  return app.exec();
}
