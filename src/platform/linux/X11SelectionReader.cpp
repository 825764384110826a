#include "platform/linux/X11SelectionReader.h"

#include <poll.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/linux/SelectionTargets.h"

namespace pv {
namespace {

using Clock = std::chrono::steady_clock;

struct FreeReply {
  void operator()(void* reply) const { std::free(reply); }
};
template <class T>
using Reply = std::unique_ptr<T, FreeReply>;

xcb_atom_t intern(xcb_connection_t* connection, const std::string& name) {
  Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
      connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(name.size()), name.c_str()),
      nullptr));
  return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

enum class Outcome { ok, refused, timedOut, tooLarge };

struct Conversion {
  Outcome outcome = Outcome::refused;
  xcb_atom_t type = XCB_ATOM_NONE;
  std::string bytes;
};

}  // namespace

struct X11SelectionReader::Impl {
  xcb_connection_t* connection = nullptr;
  xcb_window_t root = XCB_WINDOW_NONE;
  // Watched for PropertyNotify, for the server's time.
  xcb_window_t clockWindow = XCB_WINDOW_NONE;
  xcb_atom_t clipboard = XCB_ATOM_NONE;
  xcb_atom_t targets = XCB_ATOM_NONE;
  xcb_atom_t incr = XCB_ATOM_NONE;
  xcb_atom_t property = XCB_ATOM_NONE;
  // The selection being read and its owner when the read began.
  xcb_atom_t reading = XCB_ATOM_NONE;
  xcb_window_t readingOwner = XCB_WINDOW_NONE;
  static constexpr long kOwnerCheckMs = 20;

  ~Impl() {
    if (connection) xcb_disconnect(connection);
  }

  xcb_window_t createWindow() {
    xcb_window_t window = xcb_generate_id(connection);
    uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
    return window;
  }

  // The first event that `wanted` takes before the deadline; the others
  // are dropped: this connection hears of nothing else. An owner that goes
  // away answers nothing more, so a change of owner ends the wait too.
  Reply<xcb_generic_event_t> waitFor(Clock::time_point deadline,
                                     const std::function<bool(xcb_generic_event_t*)>& wanted) {
    xcb_flush(connection);
    for (;;) {
      while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
        Reply<xcb_generic_event_t> owned(event);
        if (wanted(event)) return owned;
      }
      if (xcb_connection_has_error(connection)) return nullptr;
      auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return nullptr;
      pollfd socket{xcb_get_file_descriptor(connection), POLLIN, 0};
      if (poll(&socket, 1, static_cast<int>(std::min<long>(left, kOwnerCheckMs))) == 0 &&
          reading != XCB_ATOM_NONE && ownerOf(reading) != readingOwner) {
        return nullptr;
      }
    }
  }

  xcb_window_t ownerOf(xcb_atom_t selection) {
    Reply<xcb_get_selection_owner_reply_t> owner(xcb_get_selection_owner_reply(
        connection, xcb_get_selection_owner(connection, selection), nullptr));
    return owner ? owner->owner : xcb_window_t{XCB_WINDOW_NONE};
  }

  // The property's whole value, deleted once read.
  bool takeProperty(xcb_window_t window, xcb_atom_t* type, std::string* bytes) {
    Reply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(connection,
                               xcb_get_property(connection, 1, window, property,
                                                XCB_GET_PROPERTY_TYPE_ANY, 0, UINT32_MAX / 4),
                               nullptr));
    if (!reply || reply->type == XCB_ATOM_NONE) return false;
    *type = reply->type;
    auto length = static_cast<size_t>(xcb_get_property_value_length(reply.get()));
    bytes->assign(static_cast<const char*>(xcb_get_property_value(reply.get())), length);
    return true;
  }

  static bool isProperty(xcb_generic_event_t* event, xcb_window_t window, xcb_atom_t atom,
                         uint8_t state) {
    if ((event->response_type & 0x7F) != XCB_PROPERTY_NOTIFY) return false;
    auto* notify = reinterpret_cast<xcb_property_notify_event_t*>(event);
    return notify->window == window && notify->atom == atom && notify->state == state;
  }

  // One conversion of the selection to the target, its bytes at most
  // `room`.
  Conversion convert(xcb_window_t window, xcb_atom_t selection, xcb_atom_t target,
                     Clock::time_point deadline, size_t room) {
    Conversion result;
    xcb_convert_selection(connection, window, selection, target, property, XCB_CURRENT_TIME);
    auto notified = waitFor(deadline, [&](xcb_generic_event_t* event) {
      if ((event->response_type & 0x7F) != XCB_SELECTION_NOTIFY) return false;
      auto* notify = reinterpret_cast<xcb_selection_notify_event_t*>(event);
      return notify->requestor == window && notify->target == target;
    });
    if (!notified) {
      result.outcome = Outcome::timedOut;
      return result;
    }
    if (reinterpret_cast<xcb_selection_notify_event_t*>(notified.get())->property ==
            XCB_ATOM_NONE ||
        !takeProperty(window, &result.type, &result.bytes)) {
      return result;
    }
    if (result.type != incr) {
      result.outcome = result.bytes.size() > room ? Outcome::tooLarge : Outcome::ok;
      return result;
    }
    // INCR: the value is a lower bound of the size; deleting it asked for
    // the first chunk, and an empty chunk ends the transfer.
    uint32_t announced = 0;
    if (result.bytes.size() >= 4) std::memcpy(&announced, result.bytes.data(), 4);
    result.bytes.clear();
    if (announced > room) {
      result.outcome = Outcome::tooLarge;
      return result;
    }
    for (;;) {
      auto chunk = waitFor(deadline, [&](xcb_generic_event_t* event) {
        return isProperty(event, window, property, XCB_PROPERTY_NEW_VALUE);
      });
      if (!chunk) {
        result.outcome = Outcome::timedOut;
        return result;
      }
      std::string bytes;
      if (!takeProperty(window, &result.type, &bytes)) continue;
      if (bytes.empty()) break;
      result.bytes += bytes;
      if (result.bytes.size() > room) {
        result.outcome = Outcome::tooLarge;
        return result;
      }
    }
    result.outcome = Outcome::ok;
    return result;
  }

  // Each atom of the list with its name, in order, asked for all at once.
  std::vector<std::pair<std::string, xcb_atom_t>> named(const std::string& atomList) {
    std::vector<xcb_atom_t> atoms(atomList.size() / 4);
    std::memcpy(atoms.data(), atomList.data(), atoms.size() * 4);
    std::vector<xcb_get_atom_name_cookie_t> cookies;
    for (xcb_atom_t atom : atoms) cookies.push_back(xcb_get_atom_name(connection, atom));
    std::vector<std::pair<std::string, xcb_atom_t>> names;
    for (size_t i = 0; i < atoms.size(); ++i) {
      Reply<xcb_get_atom_name_reply_t> reply(
          xcb_get_atom_name_reply(connection, cookies[i], nullptr));
      if (!reply) continue;
      names.emplace_back(
          std::string(xcb_get_atom_name_name(reply.get()),
                      static_cast<size_t>(xcb_get_atom_name_name_length(reply.get()))),
          atoms[i]);
    }
    return names;
  }

  PasteboardContents read(Selection which, const PasteboardReadLimits& limits) {
    using selectiontargets::isTextOrHTML;
    PasteboardContents contents;
    Clock::time_point deadline = Clock::now() + limits.deadline;
    xcb_atom_t selection = which == Selection::primary ? xcb_atom_t{XCB_ATOM_PRIMARY} : clipboard;
    reading = selection;
    readingOwner = ownerOf(selection);
    if (readingOwner == XCB_WINDOW_NONE) return contents;

    // A window of its own per read: an answer that comes after the
    // deadline finds it gone instead of confusing the next read.
    xcb_window_t window = createWindow();
    Conversion offered = convert(window, selection, targets, deadline, SIZE_MAX);
    std::vector<std::pair<std::string, xcb_atom_t>> offeredAtoms;
    if (offered.outcome == Outcome::ok && offered.type == XCB_ATOM_ATOM) {
      offeredAtoms = named(offered.bytes);
    } else if (offered.outcome == Outcome::refused) {
      // An owner without TARGETS may still give text.
      offeredAtoms = {{"UTF8_STRING", intern(connection, "UTF8_STRING")},
                      {"STRING", XCB_ATOM_STRING}};
    }
    std::vector<std::string> names;
    std::map<std::string, xcb_atom_t> atoms;
    for (const auto& [name, atom] : offeredAtoms) {
      names.push_back(name);
      atoms.emplace(name, atom);
    }
    if (offered.outcome == Outcome::timedOut) contents.complete = false;

    bool overCap = false;
    for (const auto& step : selectiontargets::planRead(names)) {
      if (!contents.complete) break;
      if (contents.find(step.savedAs)) continue;
      bool capped = !isTextOrHTML(step.savedAs);
      if (capped && overCap) {
        contents.dropped.push_back(step.savedAs);
        continue;
      }
      size_t used = 0;
      for (const auto& entry : contents.entries) used += entry.second.size();
      size_t room = !capped ? SIZE_MAX : limits.byteCap > used ? limits.byteCap - used : 0;
      Conversion converted = convert(window, selection, atoms[step.target], deadline, room);
      switch (converted.outcome) {
        case Outcome::ok:
          contents.entries.emplace_back(
              step.savedAs, step.latin1 ? selectiontargets::latin1ToUtf8(converted.bytes)
                                        : std::move(converted.bytes));
          break;
        case Outcome::refused:
          break;
        case Outcome::timedOut:
          contents.complete = false;
          break;
        case Outcome::tooLarge:
          // Past the cap only text and HTML stay.
          overCap = true;
          std::erase_if(contents.entries, [&](const auto& entry) {
            if (isTextOrHTML(entry.first)) return false;
            contents.dropped.push_back(entry.first);
            return true;
          });
          contents.dropped.push_back(step.savedAs);
          break;
      }
    }
    xcb_destroy_window(connection, window);
    xcb_flush(connection);
    return contents;
  }

  uint32_t serverTime() {
    reading = XCB_ATOM_NONE;
    readingOwner = XCB_WINDOW_NONE;
    // A change to a property of one's own window tells the server's time.
    xcb_change_property(connection, XCB_PROP_MODE_APPEND, clockWindow, property, XCB_ATOM_STRING, 8,
                        0, nullptr);
    auto event = waitFor(Clock::now() + std::chrono::seconds(1), [&](xcb_generic_event_t* e) {
      return isProperty(e, clockWindow, property, XCB_PROPERTY_NEW_VALUE);
    });
    if (!event) return 0;
    return reinterpret_cast<xcb_property_notify_event_t*>(event.get())->time;
  }
};

std::unique_ptr<X11SelectionReader> X11SelectionReader::open() {
  auto impl = std::make_unique<Impl>();
  impl->connection = xcb_connect(nullptr, nullptr);
  if (!impl->connection || xcb_connection_has_error(impl->connection)) return nullptr;
  const xcb_setup_t* setup = xcb_get_setup(impl->connection);
  impl->root = xcb_setup_roots_iterator(setup).data->root;
  impl->clipboard = intern(impl->connection, "CLIPBOARD");
  impl->targets = intern(impl->connection, "TARGETS");
  impl->incr = intern(impl->connection, "INCR");
  impl->property = intern(impl->connection, "PV_SELECTION");
  impl->clockWindow = impl->createWindow();
  return std::unique_ptr<X11SelectionReader>(new X11SelectionReader(std::move(impl)));
}

X11SelectionReader::X11SelectionReader(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
X11SelectionReader::~X11SelectionReader() = default;

PasteboardContents X11SelectionReader::read(Selection selection,
                                            const PasteboardReadLimits& limits) {
  return impl_->read(selection, limits);
}

uint32_t X11SelectionReader::serverTime() { return impl_->serverTime(); }

}  // namespace pv
