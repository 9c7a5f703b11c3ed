#include "platform/gui/mywindowlist.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XRes.h>
#include <limits.h>
#include <unistd.h>

#include <mutex>

namespace {

// Windows may vanish while they are read; Xlib's default handler would end the
// process for a BadWindow, so errors on our own connections are ignored.
int IgnoreXError(Display*, XErrorEvent*) { return 0; }

class Connection {
 public:
  Connection() {
    static std::once_flag once;
    std::call_once(once, [] {
      XInitThreads();
      XSetErrorHandler(IgnoreXError);
    });
    display_ = XOpenDisplay(nullptr);
  }
  ~Connection() {
    if (display_) XCloseDisplay(display_);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  Display* get() const { return display_; }

 private:
  Display* display_ = nullptr;
};

// The bytes of a property of 8-bit items, or of 32-bit items as longs.
bool ReadProperty(Display* d, Window w, Atom property, Atom type, std::string& bytes, long& first) {
  Atom actualType = None;
  int actualFormat = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(d, w, property, 0, 65536, False, type, &actualType, &actualFormat, &count,
                         &after, &data) != Success) {
    return false;
  }
  bool ok = false;
  if (data && actualType != None) {
    if (actualFormat == 8) {
      bytes.assign(reinterpret_cast<const char*>(data), count);
      ok = true;
    } else if (actualFormat == 32 && count > 0) {
      first = reinterpret_cast<const long*>(data)[0];
      ok = true;
    }
  }
  if (data) XFree(data);
  return ok;
}

// All items of a property of 32-bit items (window lists, atom lists).
std::vector<unsigned long> ReadList(Display* d, Window w, Atom property, Atom type) {
  std::vector<unsigned long> items;
  Atom actualType = None;
  int actualFormat = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(d, w, property, 0, 65536, False, type, &actualType, &actualFormat, &count,
                         &after, &data) == Success &&
      data && actualFormat == 32) {
    const auto* longs = reinterpret_cast<const unsigned long*>(data);
    items.assign(longs, longs + count);
  }
  if (data) XFree(data);
  return items;
}

Atom AtomOf(Display* d, const char* name) { return XInternAtom(d, name, False); }

// A window manager that follows EWMH names its check window on the root
// window and on that window itself.
bool WindowManagerRuns(Display* d) {
  const Atom check = AtomOf(d, "_NET_SUPPORTING_WM_CHECK");
  const std::vector<unsigned long> onRoot = ReadList(d, DefaultRootWindow(d), check, XA_WINDOW);
  if (onRoot.empty() || onRoot[0] == None) return false;
  const std::vector<unsigned long> onSelf = ReadList(d, onRoot[0], check, XA_WINDOW);
  return !onSelf.empty() && onSelf[0] == onRoot[0];
}

bool HasProperty(Display* d, Window w, Atom property) {
  int count = 0;
  Atom* atoms = XListProperties(d, w, &count);
  bool found = false;
  for (int i = 0; i < count; ++i) found = found || atoms[i] == property;
  if (atoms) XFree(atoms);
  return found;
}

// The client inside a window manager's frame: the first descendant with
// WM_STATE, searched a few levels deep.
Window ClientOf(Display* d, Window w, Atom wmState, int depth) {
  if (HasProperty(d, w, wmState)) return w;
  if (depth == 0) return None;
  Window root = None, parent = None, *children = nullptr;
  unsigned int n = 0;
  if (!XQueryTree(d, w, &root, &parent, &children, &n)) return None;
  Window found = None;
  for (unsigned int i = 0; i < n && found == None; ++i) {
    found = ClientOf(d, children[i], wmState, depth - 1);
  }
  if (children) XFree(children);
  return found;
}

}  // namespace

bool MyPlatform_HasX11() {
  Connection c;
  return c.get() != nullptr;
}

std::vector<uint64_t> MyPlatform_TopLevelWindows() {
  std::vector<uint64_t> out;
  Connection c;
  Display* d = c.get();
  if (!d) return out;
  const Window rootWindow = DefaultRootWindow(d);
  // Both lists run from the bottom of the stack (or the oldest client) up.
  for (const char* list : {"_NET_CLIENT_LIST_STACKING", "_NET_CLIENT_LIST"}) {
    const std::vector<unsigned long> clients = ReadList(d, rootWindow, AtomOf(d, list), XA_WINDOW);
    if (clients.empty()) continue;
    out.assign(clients.rbegin(), clients.rend());
    return out;
  }
  const Atom wmState = XInternAtom(d, "WM_STATE", False);
  Window root = None, parent = None, *children = nullptr;
  unsigned int n = 0;
  if (!XQueryTree(d, rootWindow, &root, &parent, &children, &n)) return out;
  // XQueryTree lists the bottom of the stack first.
  for (unsigned int i = n; i-- > 0;) {
    const Window client = ClientOf(d, children[i], wmState, 2);
    out.push_back(client != None ? client : children[i]);
  }
  if (children) XFree(children);
  return out;
}

std::string MyPlatform_WindowTitle(uint64_t window) {
  Connection c;
  Display* d = c.get();
  if (!d || window == 0) return {};
  std::string bytes;
  long unused = 0;
  const Atom netName = XInternAtom(d, "_NET_WM_NAME", False);
  const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
  if (ReadProperty(d, window, netName, utf8, bytes, unused) && !bytes.empty()) return bytes;
  bytes.clear();
  XTextProperty text{};
  if (XGetWMName(d, window, &text) && text.value) {
    char** list = nullptr;
    int count = 0;
    if (Xutf8TextPropertyToTextList(d, &text, &list, &count) >= Success && list && count > 0) {
      bytes = list[0];
    }
    if (list) XFreeStringList(list);
    XFree(text.value);
  }
  return bytes;
}

int64_t MyPlatform_WindowPid(uint64_t window) {
  Connection c;
  Display* d = c.get();
  if (!d || window == 0) return 0;
  std::string unused;
  long pid = 0;
  const Atom netPid = XInternAtom(d, "_NET_WM_PID", False);
  if (ReadProperty(d, window, netPid, XA_CARDINAL, unused, pid) && pid > 0) return pid;
  // Windows that do not tell it (a toolkit's hidden leader windows): ask the
  // server which client made the window, where it knows the client's process.
  int eventBase = 0, errorBase = 0, major = 0, minor = 0;
  if (!XResQueryExtension(d, &eventBase, &errorBase) || !XResQueryVersion(d, &major, &minor) ||
      (major == 1 && minor < 2)) {
    return 0;
  }
  XResClientIdSpec query{static_cast<XID>(window), XRES_CLIENT_ID_PID_MASK};
  long count = 0;
  XResClientIdValue* values = nullptr;
  if (XResQueryClientIds(d, 1, &query, &count, &values) != Success) return 0;
  int64_t found = 0;
  for (long i = 0; i < count && found <= 0; ++i) found = XResGetClientPid(&values[i]);
  XResClientIdsDestroy(count, values);
  return found > 0 ? found : 0;
}

std::string MyPlatform_ProcessExe(int64_t pid) {
  if (pid <= 0) return {};
  char link[64];
  snprintf(link, sizeof link, "/proc/%lld/exe", static_cast<long long>(pid));
  char path[PATH_MAX];
  const ssize_t n = readlink(link, path, sizeof path - 1);
  if (n <= 0) return {};
  return std::string(path, static_cast<size_t>(n));
}

bool MyPlatform_WindowMinimized(uint64_t window) {
  Connection c;
  Display* d = c.get();
  if (!d || window == 0) return false;
  const Atom hidden = AtomOf(d, "_NET_WM_STATE_HIDDEN");
  for (unsigned long a : ReadList(d, window, AtomOf(d, "_NET_WM_STATE"), XA_ATOM)) {
    if (a == hidden) return true;
  }
  const Atom wmState = AtomOf(d, "WM_STATE");
  const std::vector<unsigned long> state = ReadList(d, window, wmState, wmState);
  return !state.empty() && state[0] == IconicState;
}

bool MyPlatform_WindowShown(uint64_t window) {
  if (MyPlatform_WindowMinimized(window)) return true;
  Connection c;
  Display* d = c.get();
  XWindowAttributes attributes{};
  return d && window != 0 && XGetWindowAttributes(d, window, &attributes) &&
         attributes.map_state == IsViewable;
}

void MyPlatform_ActivateWindow(uint64_t window) {
  Connection c;
  Display* d = c.get();
  if (!d || window == 0) return;
  if (WindowManagerRuns(d)) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = AtomOf(d, "_NET_ACTIVE_WINDOW");
    e.xclient.format = 32;
    e.xclient.data.l[0] = 2;  // a pager's request, which managers follow without focus rules
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &e);
  } else {
    XRaiseWindow(d, window);
    XSetInputFocus(d, window, RevertToParent, CurrentTime);
  }
  XSync(d, False);
}

uint64_t MyPlatform_ActiveWindow() {
  Connection c;
  Display* d = c.get();
  if (!d) return 0;
  const Window rootWindow = DefaultRootWindow(d);
  if (WindowManagerRuns(d)) {
    const std::vector<unsigned long> active =
        ReadList(d, rootWindow, AtomOf(d, "_NET_ACTIVE_WINDOW"), XA_WINDOW);
    if (!active.empty()) return active[0];
  }
  Window focus = None;
  int revert = 0;
  XGetInputFocus(d, &focus, &revert);
  if (focus == None || focus == PointerRoot) return 0;
  // Up to the root's child, then down to the client a frame may wrap.
  for (;;) {
    Window root = None, parent = None, *children = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(d, focus, &root, &parent, &children, &n)) return 0;
    if (children) XFree(children);
    if (parent == root || parent == None) break;
    focus = parent;
  }
  if (focus == rootWindow) return 0;
  const Window client = ClientOf(d, focus, AtomOf(d, "WM_STATE"), 2);
  return client != None ? client : focus;
}
