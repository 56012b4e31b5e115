// X11 backend of simulated typing: raw XTEST key events, which go to the
// window that has the keyboard focus.
//
// A character the layout types in its current group and lock state (with or
// without Shift) is typed on that key. Every other character is typed on a
// spare ("scratch") keycode that has no keysym of its own: a batch of scratch
// keycodes gets the characters' keysyms, is typed, and is cleared again at
// the end. Each batch goes to the server as one XKB map change, since every
// client reloads its keymap once per change (window managers rebind all
// their keys, which took openbox minutes for a long text remapped key by
// key). A scratch key has one level in one group, so neither Shift, Caps
// Lock nor the layout group changes what it types.
//
// An application turns a key code into a keysym only when it handles the key
// event, with the mapping of that moment. Before the scratch keycodes are
// mapped anew (or cleared), the session therefore waits until the focused
// application has handled every key sent so far: its answer to _NET_WM_PING
// comes after those keys in its queue. After a new mapping it waits the same
// way before the batch's first key, since an application that has not yet
// taken the new mapping would type that key as nothing. An application that
// does not answer pings gets a fixed settling time instead.
//
// The same round trip paces the typing against the target every so many
// keys, so a slow application never falls far behind and "typed" means the
// application has every key. Before each key the session checks, with the
// server grabbed for the check and the key, that the keyboard focus is still
// where it was when the session opened and that the owner has not cancelled
// it: a key never lands in a window the user has moved to.
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bridge/text.h"
#include "platform/keyboard.h"
#include "platform/linux/terminal_windows.h"
#include "platform/linux/wayland_session.h"
#include "platform/linux/x11_support.h"

namespace lumeno::platform {
namespace {

using Clock = std::chrono::steady_clock;

// Pacing between keys: without it a busy target could fall behind the
// events; 0.5 ms kept every character here at well over 1,000 per second.
constexpr auto kKeyInterval = std::chrono::microseconds(500);
constexpr auto kReleaseTimeout = std::chrono::seconds(10);
constexpr auto kPingTimeout = std::chrono::seconds(2);
constexpr auto kSettleTime = std::chrono::milliseconds(100);
constexpr auto kHeldKeyPoll = std::chrono::milliseconds(10);
// Keys between two round trips to the target while typing.
constexpr std::size_t kKeysPerRoundTrip = 64;

std::u32string code_points(const std::string& utf8) {
  const std::string text = decode_utf8_lossy(utf8);
  std::u32string out;
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    char32_t character = length == 1 ? lead : lead & (0xFF >> (length + 1));
    for (int k = 1; k < length; ++k) character = (character << 6) | (text[i + k] & 0x3F);
    out.push_back(character);
    i += length;
  }
  return out;
}

bool has_xtest(Display* display) {
  int event_base = 0, error_base = 0, major = 0, minor = 0;
  return XTestQueryExtension(display, &event_base, &error_base, &major, &minor) != False;
}

bool any_key_down(Display* display) {
  char keys[32];
  XQueryKeymap(display, keys);
  return !std::all_of(std::begin(keys), std::end(keys), [](char k) { return k == 0; });
}

Status wait_until_keys_released(Display* display) {
  const auto deadline = Clock::now() + kReleaseTimeout;
  while (any_key_down(display)) {
    if (Clock::now() > deadline) return Error{"keys are still held down"};
    std::this_thread::sleep_for(kHeldKeyPoll);
  }
  return {};
}

struct XkbDescFree {
  void operator()(XkbDescPtr xkb) const { XkbFreeKeyboard(xkb, 0, True); }
};
using XkbDesc = std::unique_ptr<XkbDescRec, XkbDescFree>;

XkbDesc keyboard_map(Display* display) {
  return XkbDesc(XkbGetMap(display, XkbKeyTypesMask | XkbKeySymsMask, XkbUseCoreKbd));
}

// A key of the layout, pressed with or without Shift.
struct Stroke {
  KeyCode code;
  bool shift;
};

// What the layout types now: for each keysym, a key that gives it in the
// current group and lock state, unshifted where possible.
std::map<KeySym, Stroke> layout_strokes(Display* display, XkbDescPtr xkb) {
  XkbStateRec state{};
  XkbGetState(display, XkbUseCoreKbd, &state);
  std::map<KeySym, Stroke> strokes;
  for (const bool shift : {false, true}) {
    // The effective modifiers: Caps Lock is in them, though not in lookup_mods.
    const unsigned mods = XkbBuildCoreState(state.mods | (shift ? ShiftMask : 0), state.group);
    for (int code = xkb->min_key_code; code <= xkb->max_key_code; ++code) {
      unsigned consumed = 0;
      KeySym keysym = NoSymbol;
      if (XkbTranslateKeyCode(xkb, static_cast<KeyCode>(code), mods, &consumed, &keysym) &&
          keysym != NoSymbol) {
        strokes.emplace(keysym, Stroke{static_cast<KeyCode>(code), shift});
      }
    }
  }
  return strokes;
}

// Keycodes without any keysym, in ascending order.
std::vector<KeyCode> spare_keycodes(XkbDescPtr xkb) {
  std::vector<KeyCode> spare;
  for (int code = xkb->min_key_code; code <= xkb->max_key_code; ++code) {
    const KeySym* first = XkbKeySymsPtr(xkb, code);
    if (std::all_of(first, first + XkbKeyNumSyms(xkb, code), [](KeySym k) { return k == NoSymbol; })) {
      spare.push_back(static_cast<KeyCode>(code));
    }
  }
  return spare;
}

std::mutex& typing_turn() {
  static std::mutex turn;
  return turn;
}

class XTestSession final : public TypingSession {
 public:
  XTestSession(std::unique_lock<std::mutex> turn, x11::DisplayPtr display, XkbDesc xkb)
      : turn_(std::move(turn)), display_(std::move(display)) {
    Display* d = display_.get();
    strokes_ = layout_strokes(d, xkb.get());
    scratch_ = spare_keycodes(xkb.get());
    for (KeyCode code : scratch_) blank_[code] = xkb->map->key_sym_map[code];
    shift_ = XKeysymToKeycode(d, XK_Shift_L);
    control_ = XKeysymToKeycode(d, XK_Control_L);
    int revert = 0;
    XGetInputFocus(d, &focus_, &revert);
    focus_top_ = top_level_of(focus_);
    // Answers to pings are sent to the root window.
    XSelectInput(d, DefaultRootWindow(d), SubstructureNotifyMask);
  }

  ~XTestSession() override {
    if (mapped_ == 0) return;
    catch_up();
    (void)map_scratch({});
    XSync(display_.get(), False);
  }

  Result<TypingProgress> type(const std::string& text) override {
    std::vector<KeySym> keysyms;
    for (char32_t character : code_points(text)) {
      keysyms.push_back(character == '\n'   ? XK_Return
                        : character == '\t' ? XK_Tab
                                            : x11::keysym_for_character(character));
    }
    TypingProgress progress;
    std::size_t next = 0;
    while (next < keysyms.size()) {
      // The longest run from `next` whose other keysyms fit on the scratch
      // keycodes at once.
      std::map<KeySym, KeyCode> batch;
      std::vector<KeySym> batch_keysyms;
      std::size_t end = next;
      for (; end < keysyms.size(); ++end) {
        const KeySym keysym = keysyms[end];
        if (on_layout(keysym) || batch.count(keysym) != 0) continue;
        if (batch.size() == scratch_.size()) break;
        batch.emplace(keysym, scratch_[batch.size()]);
        batch_keysyms.push_back(keysym);
      }
      if (!batch.empty()) {
        if (mapped_ > 0) catch_up();
        Status mapped = map_scratch(batch_keysyms);
        if (!mapped.ok()) return Error{mapped.error()};
        catch_up();
      }
      for (; next < end; ++next) {
        const KeySym keysym = keysyms[next];
        const Stroke stroke = on_layout(keysym) ? strokes_.at(keysym) : Stroke{batch.at(keysym), false};
        Result<Interruption> pressed = press_if_focused(stroke);
        if (!pressed.ok()) return Error{pressed.error()};
        progress.interruption = pressed.value();
        if (progress.interruption != Interruption::Uninterrupted) return progress;
        progress.characters = next + 1;
        if (progress.characters % kKeysPerRoundTrip == 0) catch_up(false);
      }
    }
    catch_up();
    return progress;
  }

  Result<Interruption> paste() override {
    Display* d = display_.get();
    const KeySym v = XK_v;
    Stroke key{0, false};
    if (on_layout(v)) {
      key = strokes_.at(v);
    } else {
      Status mapped = map_scratch({v});
      if (!mapped.ok()) return Error{mapped.error()};
      catch_up();
      key = Stroke{scratch_[0], false};
    }
    std::vector<KeyCode> modifiers = {control_};
    if (is_terminal(d, focus_)) modifiers.push_back(shift_);
    return press_if_focused(Stroke{key.code, false}, modifiers);
  }

  void cancel() override { cancelled_ = true; }

 private:
  bool on_layout(KeySym keysym) const {
    auto found = strokes_.find(keysym);
    return found != strokes_.end() && (!found->second.shift || shift_ != 0);
  }

  Interruption interruption() {
    if (cancelled_) return Interruption::Cancelled;
    Window focus = None;
    int revert = 0;
    XGetInputFocus(display_.get(), &focus, &revert);
    if (focus == focus_) return Interruption::Uninterrupted;
    // A focus window inside the same top-level window is the same target.
    if (focus_top_ == None || top_level_of(focus) != focus_top_) return Interruption::FocusMoved;
    focus_ = focus;
    return Interruption::Uninterrupted;
  }

  // The child of the root that holds `window`, or None.
  Window top_level_of(Window window) {
    const std::vector<Window> chain = x11::ancestry(display_.get(), window);
    return chain.empty() ? None : chain.back();
  }

  // Gives scratch_[i] the keysym keysyms[i] and clears the scratch keycodes
  // after them that earlier batches used, in one request over the keycodes
  // between. The map is read afresh so that every key in between goes back
  // as it is now.
  Status map_scratch(const std::vector<KeySym>& keysyms) {
    Display* d = display_.get();
    XkbDesc xkb = keyboard_map(d);
    if (!xkb) return Error{"cannot read the keyboard mapping"};
    const std::size_t count = std::max(mapped_, keysyms.size());
    for (std::size_t i = 0; i < count; ++i) {
      const KeyCode code = scratch_[i];
      XkbSymMapRec& key = xkb->map->key_sym_map[code];
      if (i < keysyms.size()) {
        KeySym* syms = XkbResizeKeySyms(xkb.get(), code, 1);
        if (syms == nullptr) return Error{"cannot extend the keyboard mapping"};
        syms[0] = keysyms[i];
        key.kt_index[0] = XkbOneLevelIndex;
        key.group_info = XkbSetGroupInfo(1, XkbWrapIntoRange, 0);
        key.width = 1;
      } else {
        XkbResizeKeySyms(xkb.get(), code, 0);
        key = blank_.at(code);
        key.offset = 0;
      }
    }
    XkbMapChangesRec changes{};
    changes.changed = XkbKeySymsMask;
    changes.first_key_sym = scratch_[0];
    changes.num_key_syms = static_cast<unsigned char>(scratch_[count - 1] - scratch_[0] + 1);
    if (!XkbChangeMap(d, xkb.get(), &changes)) return Error{"the X server refused a keyboard mapping"};
    XFlush(d);
    mapped_ = keysyms.size();
    return {};
  }

  // Presses `stroke` with `modifiers` held, unless the focus has moved or
  // the session is cancelled. The server is grabbed from the focus check to
  // the key events, so no focus change can come between them and send a key
  // elsewhere.
  //
  // While the user holds a key down it waits: a key that is another
  // client's shortcut (Esc, which cancels this session, among them) makes
  // that client take the whole keyboard until its release, and a key typed
  // meanwhile would go to that client instead of the target.
  Result<Interruption> press_if_focused(Stroke stroke, const std::vector<KeyCode>& modifiers = {}) {
    Display* d = display_.get();
    Interruption stopped = Interruption::Uninterrupted;
    for (;;) {
      XGrabServer(d);
      stopped = interruption();
      if (stopped != Interruption::Uninterrupted || !any_key_down(d)) break;
      XUngrabServer(d);
      XFlush(d);
      std::this_thread::sleep_for(kHeldKeyPoll);
    }
    bool sent = true;
    if (stopped == Interruption::Uninterrupted) {
      std::vector<KeyCode> held = modifiers;
      if (stroke.shift) held.push_back(shift_);
      for (KeyCode code : held) sent = XTestFakeKeyEvent(d, code, True, CurrentTime) && sent;
      sent = XTestFakeKeyEvent(d, stroke.code, True, CurrentTime) &&
             XTestFakeKeyEvent(d, stroke.code, False, CurrentTime) && sent;
      for (auto code = held.rbegin(); code != held.rend(); ++code) {
        sent = XTestFakeKeyEvent(d, *code, False, CurrentTime) && sent;
      }
    }
    XUngrabServer(d);
    XFlush(d);
    if (!sent) return Error{"the X server refused a key event"};
    if (stopped != Interruption::Uninterrupted) return stopped;
    // One key per interval on average; no catching up in a burst after a wait.
    next_key_ = std::max(next_key_ + kKeyInterval, Clock::now());
    std::this_thread::sleep_until(next_key_);
    return Interruption::Uninterrupted;
  }

  // Returns once the focused application has handled every key so far.
  // Without an answer to the ping, waits a settling time only when `settle`.
  void catch_up(bool settle = true) {
    XSync(display_.get(), False);
    const Window target = ping_target();
    const bool answered = target != None && ping(target);
    if (!answered && settle) std::this_thread::sleep_for(kSettleTime);
  }

  // The top-level window around the focus that answers _NET_WM_PING, or None.
  Window ping_target() {
    Display* d = display_.get();
    const Atom ping_atom = x11::atom(d, "_NET_WM_PING");
    Window focus = None;
    int revert = 0;
    XGetInputFocus(d, &focus, &revert);
    for (Window window : x11::ancestry(d, focus)) {
      Atom* protocols = nullptr;
      int count = 0;
      if (XGetWMProtocols(d, window, &protocols, &count) == 0) continue;
      const bool answers = std::find(protocols, protocols + count, ping_atom) != protocols + count;
      XFree(protocols);
      if (answers) return window;
    }
    return None;
  }

  bool ping(Window target) {
    Display* d = display_.get();
    const Atom protocols = x11::atom(d, "WM_PROTOCOLS");
    const Atom ping_atom = x11::atom(d, "_NET_WM_PING");
    const long serial = ++ping_serial_;
    XEvent request{};
    request.xclient.type = ClientMessage;
    request.xclient.window = target;
    request.xclient.message_type = protocols;
    request.xclient.format = 32;
    request.xclient.data.l[0] = static_cast<long>(ping_atom);
    request.xclient.data.l[1] = serial;
    request.xclient.data.l[2] = static_cast<long>(target);
    XSendEvent(d, target, False, NoEventMask, &request);
    XFlush(d);

    const auto deadline = Clock::now() + kPingTimeout;
    for (;;) {
      while (XPending(d) > 0) {
        XEvent event;
        XNextEvent(d, &event);
        const XClientMessageEvent& answer = event.xclient;
        if (event.type == ClientMessage && answer.message_type == protocols &&
            static_cast<Atom>(answer.data.l[0]) == ping_atom && answer.data.l[1] == serial) {
          return true;
        }
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) return false;
      pollfd connection{ConnectionNumber(d), POLLIN, 0};
      poll(&connection, 1, static_cast<int>(left.count()));
    }
  }

  std::unique_lock<std::mutex> turn_;
  x11::DisplayPtr display_;
  std::map<KeySym, Stroke> strokes_;
  std::vector<KeyCode> scratch_;
  std::map<KeyCode, XkbSymMapRec> blank_;  // the scratch keycodes' entries as found
  KeyCode shift_ = 0;
  KeyCode control_ = 0;
  Window focus_ = None;      // the focus window typing goes to
  Window focus_top_ = None;  // the child of the root holding it
  std::atomic<bool> cancelled_{false};
  std::size_t mapped_ = 0;  // leading scratch keycodes holding a keysym now
  long ping_serial_ = 0;
  Clock::time_point next_key_;
};

class XTestKeyboard final : public Keyboard {
 public:
  bool available() override {
    if (wayland_) return false;
    Result<x11::DisplayPtr> display = x11::open_display();
    return display.ok() && has_xtest(display.value().get());
  }

  Result<std::unique_ptr<TypingSession>> open() override {
    if (wayland_) return Error{"typing is unavailable in a Wayland session"};
    std::unique_lock<std::mutex> turn(typing_turn());
    Result<x11::DisplayPtr> display = x11::open_display();
    if (!display.ok()) return Error{display.error()};
    Display* d = display.value().get();
    if (!has_xtest(d)) return Error{"the X server has no XTEST extension"};
    Status released = wait_until_keys_released(d);
    if (!released.ok()) return Error{released.error()};
    XkbDesc xkb = keyboard_map(d);
    if (!xkb) return Error{"cannot read the keyboard mapping"};
    if (spare_keycodes(xkb.get()).empty()) return Error{"the keyboard mapping has no spare keycode"};
    return std::unique_ptr<TypingSession>(
        new XTestSession(std::move(turn), std::move(display).value(), std::move(xkb)));
  }

 private:
  // XTEST keys reach Xwayland's windows alone there.
  const bool wayland_ = session::is_wayland();
};

}  // namespace

std::unique_ptr<Keyboard> make_keyboard() { return std::make_unique<XTestKeyboard>(); }

}  // namespace lumeno::platform
