#include "platform/linux/X11Pasteboard.h"

#include <QtGui/qguiapplication_platform.h>
#include <QAbstractNativeEventFilter>
#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QMetaObject>
#include <QMimeData>
#include <QPointer>
#include <QTimer>

#include <poll.h>
#include <xcb/res.h>
#include <xcb/xcb.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <list>
#include <map>
#include <set>
#include <thread>

#include "platform/linux/SelectionTargets.h"
#include "platform/linux/X11SelectionReader.h"

namespace pv {
namespace {

using Clock = std::chrono::steady_clock;
using Entries = selectiontargets::Entries;
using Handler = std::function<void(const PasteboardFetch&)>;

struct FreeReply {
  void operator()(void* reply) const { std::free(reply); }
};
template <class T>
using Reply = std::unique_ptr<T, FreeReply>;

QClipboard::Mode modeOf(Selection selection) {
  return selection == Selection::primary ? QClipboard::Selection : QClipboard::Clipboard;
}

int indexOf(Selection selection) { return selection == Selection::primary ? 1 : 0; }

QClipboard* clipboard() { return QGuiApplication::clipboard(); }

// What Qt's clipboard holds for this program: Qt serves it to the
// program's own windows.
class Offer final : public QMimeData {
 public:
  // Runs when one of the program's own windows reads a type.
  std::function<void(const QString& type)> onFetched;

 protected:
  QVariant retrieveData(const QString& type, QMetaType metaType) const override {
    QVariant value = QMimeData::retrieveData(type, metaType);
    if (onFetched && value.isValid()) onFetched(type);
    return value;
  }
};

// The program's own reads of a Qt offer, which are no fetch.
QByteArray stored(const QMimeData& mime, const QString& type) {
  if (auto* offer = dynamic_cast<const Offer*>(&mime)) {
    return offer->QMimeData::data(type);
  }
  return mime.data(type);
}

}  // namespace

struct X11Pasteboard::Impl final : QAbstractNativeEventFilter {
  // Qt's own connection: requests to the selections Qt owns come there.
  xcb_connection_t* connection = nullptr;
  uint32_t idMask = 0;
  uint32_t ownIdBase = 0;
  xcb_window_t root = XCB_WINDOW_NONE;
  bool hasResourceExtension = false;
  std::unique_ptr<X11SelectionReader> reader;
  // Handlers run from here, after the request has been answered: a
  // handler may replace the offer being read.
  QObject context;
  QTimer stalled;

  struct Owned {
    QPointer<Offer> offer;
    std::shared_ptr<const Entries> entries;
    uint32_t time = 0;
    Handler handler;
  };
  Owned owned[2];
  // Cleared, and Qt's clipboard not yet told: an offer made before the
  // next turn of the event loop replaces the old one without a moment in
  // which the selection has no owner. Clipboard managers that keep the
  // contents (xfce4-clipman) take an ownerless selection over with what
  // they kept last, the note of a paste under way included.
  bool clearing[2] = {false, false};

  // An INCR transfer to one requestor's property, over Qt's connection or
  // the handoff's.
  struct Transfer {
    xcb_connection_t* via;
    xcb_window_t requestor;
    xcb_atom_t property;
    xcb_atom_t type;
    std::string bytes;
    size_t offset = 0;
    bool emptySent = false;
    Handler handler;
    PasteboardFetch fetch;
    Clock::time_point lastActivity;
  };
  std::list<Transfer> transfers;

  std::map<std::string, xcb_atom_t> atoms;
  std::map<xcb_atom_t, std::string> names;
  // Hears every fetch at once, with its requestor: the handoff's way of
  // knowing what the clipboard manager has taken.
  std::function<void(xcb_window_t requestor, const PasteboardFetch&)> observer;

  ~Impl() override {
    for (Selection selection : {Selection::clipboard, Selection::primary}) finishClear(selection);
    QCoreApplication::instance()->removeNativeEventFilter(this);
    for (Owned& selection : owned) {
      if (selection.offer) selection.offer->onFetched = nullptr;
    }
  }

  Owned& of(Selection selection) { return owned[indexOf(selection)]; }

  void clearLater(Selection selection) {
    bool& pending = clearing[indexOf(selection)];
    if (pending) return;
    pending = true;
    QMetaObject::invokeMethod(
        &context, [this, selection] { finishClear(selection); }, Qt::QueuedConnection);
  }

  void finishClear(Selection selection) {
    bool& pending = clearing[indexOf(selection)];
    if (!pending) return;
    pending = false;
    QClipboard::Mode mode = modeOf(selection);
    // Another client's offer since is not ours to clear.
    bool ours =
        mode == QClipboard::Selection ? clipboard()->ownsSelection() : clipboard()->ownsClipboard();
    if (ours) clipboard()->clear(mode);
  }

  xcb_atom_t atom(const std::string& name) {
    if (auto found = atoms.find(name); found != atoms.end()) return found->second;
    Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        connection,
        xcb_intern_atom(connection, 0, static_cast<uint16_t>(name.size()), name.c_str()), nullptr));
    xcb_atom_t value = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    if (value != XCB_ATOM_NONE) {
      atoms[name] = value;
      names[value] = name;
    }
    return value;
  }

  std::string nameOf(xcb_atom_t value) {
    if (auto found = names.find(value); found != names.end()) return found->second;
    Reply<xcb_get_atom_name_reply_t> reply(
        xcb_get_atom_name_reply(connection, xcb_get_atom_name(connection, value), nullptr));
    if (!reply) return {};
    std::string name(xcb_get_atom_name_name(reply.get()),
                     static_cast<size_t>(xcb_get_atom_name_name_length(reply.get())));
    atoms[name] = value;
    names[value] = name;
    return name;
  }

  // The focused window; none when nothing (or the root) has the focus.
  std::optional<xcb_window_t> focusedWindow() {
    Reply<xcb_get_input_focus_reply_t> focus(
        xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    xcb_window_t window = focus ? focus->focus : xcb_window_t{XCB_WINDOW_NONE};
    if (window == XCB_WINDOW_NONE || window == XCB_INPUT_FOCUS_POINTER_ROOT || window == root) {
      // Under PointerRoot focus, the window manager's idea of the active one.
      Reply<xcb_get_property_reply_t> active(xcb_get_property_reply(
          connection,
          xcb_get_property(connection, 0, root, atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 0, 1),
          nullptr));
      window = XCB_WINDOW_NONE;
      if (active && xcb_get_property_value_length(active.get()) == 4) {
        std::memcpy(&window, xcb_get_property_value(active.get()), 4);
      }
    }
    if (window == XCB_WINDOW_NONE || window == root) return std::nullopt;
    return window;
  }

  // The process of the client owning the resource, as the server knows it
  // (a local client); none otherwise.
  std::optional<uint32_t> processOf(uint32_t resource) {
    if (!hasResourceExtension) return std::nullopt;
    xcb_res_client_id_spec_t spec{resource, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
    Reply<xcb_res_query_client_ids_reply_t> reply(xcb_res_query_client_ids_reply(
        connection, xcb_res_query_client_ids(connection, 1, &spec), nullptr));
    if (!reply) return std::nullopt;
    for (auto ids = xcb_res_query_client_ids_ids_iterator(reply.get()); ids.rem;
         xcb_res_client_id_value_next(&ids)) {
      if (ids.data->spec.mask == XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID &&
          xcb_res_client_id_value_value_length(ids.data) == 1) {
        return *xcb_res_client_id_value_value(ids.data);
      }
    }
    return std::nullopt;
  }

  // Whether the window belongs to the application with the focus: its
  // client, or another connection of the same process (LibreOffice reads
  // the clipboard on one of its own). True when the focus cannot be told.
  bool ofFocusedApplication(uint32_t window) {
    std::optional<xcb_window_t> focus = focusedWindow();
    if (!focus) return true;
    if ((*focus & ~idMask) == (window & ~idMask)) return true;
    std::optional<uint32_t> focusedProcess = processOf(*focus);
    return focusedProcess && focusedProcess == processOf(window);
  }

  void report(const Handler& handler, const PasteboardFetch& fetch, xcb_window_t requestor) {
    if (observer) observer(requestor, fetch);
    if (!handler) return;
    QMetaObject::invokeMethod(
        &context, [handler, fetch] { handler(fetch); }, Qt::QueuedConnection);
  }

  // A client hears of the windows it watches itself: the connection
  // watching is the one the transfer goes over.
  static void watch(xcb_connection_t* via, xcb_window_t window, bool on) {
    uint32_t mask = on ? XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY
                       : XCB_EVENT_MASK_NO_EVENT;
    xcb_change_window_attributes(via, window, XCB_CW_EVENT_MASK, &mask);
  }

  // Writes one answer into the requestor's property; false when the offer
  // has nothing for the target.
  bool answer(xcb_connection_t* via, const Owned& current, Selection selection,
              const xcb_selection_request_event_t& request, xcb_atom_t target, xcb_atom_t property,
              bool byFocusedApplication) {
    if (target == atom("TARGETS")) {
      std::vector<xcb_atom_t> list;
      for (const std::string& name : selectiontargets::offeredTargets(*current.entries)) {
        if (xcb_atom_t value = atom(name)) list.push_back(value);
      }
      xcb_change_property(via, XCB_PROP_MODE_REPLACE, request.requestor, property, XCB_ATOM_ATOM,
                          32, static_cast<uint32_t>(list.size()), list.data());
      return true;
    }
    if (target == atom("TIMESTAMP")) {
      if (!current.time) return false;
      xcb_change_property(via, XCB_PROP_MODE_REPLACE, request.requestor, property, XCB_ATOM_INTEGER,
                          32, 1, &current.time);
      return true;
    }
    std::optional<selectiontargets::Answer> answered =
        selectiontargets::answerFor(*current.entries, nameOf(target));
    if (!answered) return false;
    PasteboardFetch fetch;
    fetch.selection = selection;
    fetch.type = answered->source;
    fetch.byFocusedApplication = byFocusedApplication;
    xcb_atom_t type = atom(answered->type);
    if (answered->bytes.size() <= kIncrChunk) {
      xcb_change_property(via, XCB_PROP_MODE_REPLACE, request.requestor, property, type, 8,
                          static_cast<uint32_t>(answered->bytes.size()), answered->bytes.data());
      report(current.handler, fetch, request.requestor);
      return true;
    }
    // The transfer keeps its own bytes: it ends as it began even when the
    // offer changes meanwhile.
    auto size = static_cast<uint32_t>(answered->bytes.size());
    watch(via, request.requestor, true);
    xcb_change_property(via, XCB_PROP_MODE_REPLACE, request.requestor, property, atom("INCR"), 32,
                        1, &size);
    fetch.stage = PasteboardFetch::Stage::started;
    transfers.push_back({via, request.requestor, property, type, std::move(answered->bytes), 0,
                         false, current.handler, fetch, Clock::now()});
    report(current.handler, fetch, request.requestor);
    transfers.back().fetch.stage = PasteboardFetch::Stage::chunk;
    if (!stalled.isActive()) stalled.start();
    return true;
  }

  bool handleRequest(const xcb_selection_request_event_t& request) {
    Selection selection;
    if (request.selection == XCB_ATOM_PRIMARY) {
      selection = Selection::primary;
    } else if (request.selection == atom("CLIPBOARD")) {
      selection = Selection::clipboard;
    } else {
      return false;
    }
    bool cleared = clearing[indexOf(selection)];
    // Anything else Qt's clipboard holds, Qt answers for.
    if (!of(selection).offer && !cleared) return false;
    // Nothing is offered while a clear waits, though Qt still holds the old
    // offer.
    const Owned& current = cleared ? Owned{} : of(selection);
    answerRequest(connection, current, selection, request, ofFocusedApplication(request.requestor));
    return true;
  }

  // Answers the request from the offer and tells the requestor; an offer
  // without entries refuses.
  void answerRequest(xcb_connection_t* via, const Owned& current, Selection selection,
                     const xcb_selection_request_event_t& request, bool byFocusedApplication) {
    xcb_selection_notify_event_t notify{};
    notify.response_type = XCB_SELECTION_NOTIFY;
    notify.time = request.time;
    notify.requestor = request.requestor;
    notify.selection = request.selection;
    notify.target = request.target;
    notify.property = XCB_ATOM_NONE;

    if (!current.entries) {
    } else if (request.target == atom("MULTIPLE")) {
      if (request.property != XCB_ATOM_NONE) {
        Reply<xcb_get_property_reply_t> pairs(
            xcb_get_property_reply(via,
                                   xcb_get_property(via, 0, request.requestor, request.property,
                                                    XCB_GET_PROPERTY_TYPE_ANY, 0, UINT32_MAX / 4),
                                   nullptr));
        if (pairs && pairs->format == 32) {
          auto count = static_cast<size_t>(xcb_get_property_value_length(pairs.get())) / 8;
          std::vector<xcb_atom_t> list(count * 2);
          std::memcpy(list.data(), xcb_get_property_value(pairs.get()), count * 8);
          bool failed = false;
          for (size_t i = 0; i < count; ++i) {
            if (!answer(via, current, selection, request, list[2 * i], list[2 * i + 1],
                        byFocusedApplication)) {
              // A conversion that fails is told by None in its pair.
              list[2 * i + 1] = XCB_ATOM_NONE;
              failed = true;
            }
          }
          if (failed) {
            xcb_change_property(via, XCB_PROP_MODE_REPLACE, request.requestor, request.property,
                                pairs->type, 32, static_cast<uint32_t>(list.size()), list.data());
          }
          notify.property = request.property;
        }
      }
    } else {
      // Obsolete requestors name no property.
      xcb_atom_t property = request.property ? request.property : request.target;
      if (answer(via, current, selection, request, request.target, property,
                 byFocusedApplication)) {
        notify.property = property;
      }
    }
    xcb_send_event(via, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&notify));
    // Once the round trip is back the server has sent the answer on: keys a
    // fetch's handler posts on another connection then reach the requestor
    // after it, not before.
    std::free(xcb_get_input_focus_reply(via, xcb_get_input_focus(via), nullptr));
  }

  void finish(std::list<Transfer>::iterator transfer) {
    PasteboardFetch fetch = transfer->fetch;
    fetch.stage = PasteboardFetch::Stage::ended;
    report(transfer->handler, fetch, transfer->requestor);
    xcb_connection_t* via = transfer->via;
    xcb_window_t requestor = transfer->requestor;
    transfers.erase(transfer);
    bool more = false;
    for (const Transfer& other : transfers) {
      more = more || (other.via == via && other.requestor == requestor);
    }
    if (!more) watch(via, requestor, false);
    xcb_flush(via);
  }

  bool handlePropertyNotify(xcb_connection_t* via, const xcb_property_notify_event_t& event) {
    for (auto transfer = transfers.begin(); transfer != transfers.end(); ++transfer) {
      if (transfer->via != via || transfer->requestor != event.window ||
          transfer->property != event.atom) {
        continue;
      }
      // Only the requestor's delete asks for more; our own writes notify too.
      if (event.state != XCB_PROPERTY_DELETE) return true;
      transfer->lastActivity = Clock::now();
      if (transfer->emptySent) {
        // It has taken the empty chunk that ends the transfer.
        finish(transfer);
        return true;
      }
      size_t left = transfer->bytes.size() - transfer->offset;
      size_t chunk = std::min(left, kIncrChunk);
      xcb_change_property(via, XCB_PROP_MODE_REPLACE, transfer->requestor, transfer->property,
                          transfer->type, 8, static_cast<uint32_t>(chunk),
                          transfer->bytes.data() + transfer->offset);
      transfer->offset += chunk;
      transfer->emptySent = chunk == 0;
      xcb_flush(via);
      report(transfer->handler, transfer->fetch, transfer->requestor);
      return true;
    }
    return false;
  }

  bool handleDestroy(xcb_connection_t* via, const xcb_destroy_notify_event_t& event) {
    bool any = false;
    for (auto transfer = transfers.begin(); transfer != transfers.end();) {
      auto next = std::next(transfer);
      if (transfer->via == via && transfer->requestor == event.window) {
        any = true;
        PasteboardFetch fetch = transfer->fetch;
        fetch.stage = PasteboardFetch::Stage::ended;
        report(transfer->handler, fetch, transfer->requestor);
        transfers.erase(transfer);
      }
      transfer = next;
    }
    return any;
  }

  void dropStalled() {
    Clock::time_point now = Clock::now();
    for (auto transfer = transfers.begin(); transfer != transfers.end();) {
      auto next = std::next(transfer);
      if (now - transfer->lastActivity > std::chrono::milliseconds(kStalledTransferMs)) {
        finish(transfer);
      }
      transfer = next;
    }
    if (transfers.empty()) stalled.stop();
  }

  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
    if (eventType != "xcb_generic_event_t") return false;
    auto* event = static_cast<xcb_generic_event_t*>(message);
    switch (event->response_type & 0x7F) {
      case XCB_SELECTION_REQUEST:
        return handleRequest(*reinterpret_cast<xcb_selection_request_event_t*>(event));
      case XCB_PROPERTY_NOTIFY:
        return !transfers.empty() &&
               handlePropertyNotify(connection,
                                    *reinterpret_cast<xcb_property_notify_event_t*>(event));
      case XCB_DESTROY_NOTIFY:
        return !transfers.empty() &&
               handleDestroy(connection, *reinterpret_cast<xcb_destroy_notify_event_t*>(event));
      default:
        return false;
    }
  }

  static xcb_window_t ownerOf(xcb_connection_t* via, xcb_atom_t selection) {
    Reply<xcb_get_selection_owner_reply_t> reply(
        xcb_get_selection_owner_reply(via, xcb_get_selection_owner(via, selection), nullptr));
    return reply ? reply->owner : xcb_window_t{XCB_WINDOW_NONE};
  }

  // Gives CLIPBOARD's offer to the clipboard manager the freedesktop way:
  // SAVE_TARGETS converted on CLIPBOARD_MANAGER, the offer served until the
  // manager says it is done, has taken every type or has asked for nothing
  // for kManagerIdleMs. In the program the event loop has ended by then:
  // the offer moves to a window on a connection of its own, served from
  // here, and goes with it. Qt's own handoff, as the application object
  // goes, serves the manager without this filter, left xfce4-clipman's
  // reads of a write-back made just before unanswered, and waits 5 s for
  // managers that never answer.
  void handOver() {
    Owned& current = of(Selection::clipboard);
    if (!current.offer || !current.entries || clearing[indexOf(Selection::clipboard)] || !reader) {
      return;
    }
    xcb_atom_t clipboardAtom = atom("CLIPBOARD");
    xcb_window_t manager = ownerOf(connection, atom("CLIPBOARD_MANAGER"));
    xcb_window_t holder = ownerOf(connection, clipboardAtom);
    if (manager == XCB_WINDOW_NONE || holder == XCB_WINDOW_NONE ||
        !selectiontargets::sameClient(holder, ownIdBase, idMask)) {
      return;
    }
    xcb_connection_t* own = xcb_connect(nullptr, nullptr);
    struct Disconnect {
      xcb_connection_t* own;
      // The selection goes with the window: the manager keeps what it took.
      ~Disconnect() { xcb_disconnect(own); }
    } disconnect{own};
    if (xcb_connection_has_error(own)) return;
    xcb_window_t window = xcb_generate_id(own);
    uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(own, XCB_COPY_FROM_PARENT, window, root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
    // Later than any time Qt has seen, so that the server refuses Qt's
    // letting go below instead of leaving the selection without an owner.
    uint32_t seen = reader->serverTime();
    uint32_t time = seen;
    for (int attempt = 0; attempt < 100 && seen && time == seen; ++attempt) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      time = reader->serverTime();
    }
    if (!seen || time == seen) return;
    xcb_set_selection_owner(own, window, clipboardAtom, time);
    if (ownerOf(own, clipboardAtom) != window) return;

    Owned offered = current;
    offered.handler = nullptr;
    offered.time = time;
    current = {};
    // Qt lets go of its copy, or it would hand it over too. The server
    // refuses its giving up the selection, as meant: its warning is not
    // printed.
    static QLoggingCategory::CategoryFilter previous = nullptr;
    previous = QLoggingCategory::installFilter([](QLoggingCategory* category) {
      if (previous) previous(category);
      if (std::strcmp(category->categoryName(), "qt.qpa.clipboard") == 0) {
        category->setEnabled(QtWarningMsg, false);
      }
    });
    clipboard()->clear(QClipboard::Clipboard);
    QLoggingCategory::installFilter(previous);
    // Qt, having seen no time yet, fetched a fresh one and was obeyed.
    if (ownerOf(own, clipboardAtom) != window) {
      xcb_set_selection_owner(own, window, clipboardAtom, reader->serverTime());
    }

    xcb_atom_t saveTargets = atom("SAVE_TARGETS");
    xcb_convert_selection(own, window, atom("CLIPBOARD_MANAGER"), saveTargets,
                          atom("PV_SAVE_TARGETS"), time);
    // Managers that never answer (xfce4-clipman) read every type in turn,
    // each right after the last: one that has read them all and then asks
    // for nothing more has what it wanted.
    std::set<std::string> taken;
    auto lastAsked = Clock::now();
    observer = [&](xcb_window_t requestor, const PasteboardFetch& fetch) {
      if (!selectiontargets::sameClient(requestor, manager, idMask)) return;
      lastAsked = Clock::now();
      if (fetch.ended()) taken.insert(fetch.type);
    };
    auto hasAll = [&] {
      for (const auto& entry : *offered.entries) {
        if (!taken.count(entry.first)) return false;
      }
      for (const Transfer& transfer : transfers) {
        if (transfer.via == own) return false;
      }
      return true;
    };
    using std::chrono::milliseconds;
    bool done = false;
    auto lastEvent = Clock::now();
    for (;;) {
      // Replies read above may have brought events in with them: the
      // socket has nothing more to say about those.
      while (xcb_generic_event_t* next = xcb_poll_for_event(own)) {
        Reply<xcb_generic_event_t> event(next);
        lastEvent = Clock::now();
        switch (event->response_type & 0x7F) {
          case XCB_SELECTION_REQUEST: {
            const auto& request = *reinterpret_cast<xcb_selection_request_event_t*>(event.get());
            if (selectiontargets::sameClient(request.requestor, manager, idMask)) {
              lastAsked = lastEvent;
            }
            answerRequest(own, request.selection == clipboardAtom ? offered : Owned{},
                          Selection::clipboard, request, false);
            break;
          }
          case XCB_PROPERTY_NOTIFY:
            handlePropertyNotify(own, *reinterpret_cast<xcb_property_notify_event_t*>(event.get()));
            break;
          case XCB_DESTROY_NOTIFY:
            handleDestroy(own, *reinterpret_cast<xcb_destroy_notify_event_t*>(event.get()));
            break;
          case XCB_SELECTION_NOTIFY:
            // The manager's word that it has what it wanted, or refuses.
            done = done || reinterpret_cast<xcb_selection_notify_event_t*>(event.get())->target ==
                               saveTargets;
            break;
          case XCB_SELECTION_CLEAR:
            // Taken over, by the manager itself or a copy elsewhere.
            done = true;
            break;
        }
      }
      if (done || xcb_connection_has_error(own)) break;
      xcb_flush(own);
      auto until = hasAll() ? lastAsked + milliseconds(kManagerSettledMs)
                            : lastEvent + milliseconds(kManagerIdleMs);
      auto left = std::chrono::duration_cast<milliseconds>(until - Clock::now()).count();
      if (left <= 0) break;
      pollfd socket{xcb_get_file_descriptor(own), POLLIN, 0};
      if (::poll(&socket, 1, static_cast<int>(left)) < 0 && errno != EINTR) break;
    }
    observer = nullptr;
    transfers.remove_if([own](const Transfer& transfer) { return transfer.via == own; });
  }

  // The program's own window reading an offer.
  void reportOwnFetch(Selection selection, const QString& type) {
    PasteboardFetch fetch;
    fetch.selection = selection;
    fetch.type = type.toStdString();
    fetch.byFocusedApplication = ofFocusedApplication(ownIdBase);
    report(of(selection).handler, fetch, XCB_WINDOW_NONE);
  }
};

std::unique_ptr<X11Pasteboard> X11Pasteboard::create() {
  auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  auto* x11 =
      application ? application->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  if (!x11 || !x11->connection()) return nullptr;
  auto impl = std::make_unique<Impl>();
  impl->connection = x11->connection();
  const xcb_setup_t* setup = xcb_get_setup(impl->connection);
  impl->idMask = setup->resource_id_mask;
  impl->ownIdBase = setup->resource_id_base;
  impl->root = xcb_setup_roots_iterator(setup).data->root;
  // Client processes are told from X-Resource 1.2 on.
  const xcb_query_extension_reply_t* resource =
      xcb_get_extension_data(impl->connection, &xcb_res_id);
  if (resource && resource->present) {
    Reply<xcb_res_query_version_reply_t> version(xcb_res_query_version_reply(
        impl->connection, xcb_res_query_version(impl->connection, 1, 2), nullptr));
    impl->hasResourceExtension =
        version &&
        (version->server_major > 1 || (version->server_major == 1 && version->server_minor >= 2));
  }
  impl->reader = X11SelectionReader::open();
  impl->stalled.setInterval(1000);
  Impl* raw = impl.get();
  QObject::connect(&impl->stalled, &QTimer::timeout, &impl->context, [raw] { raw->dropStalled(); });
  QCoreApplication::instance()->installNativeEventFilter(impl.get());
  return std::unique_ptr<X11Pasteboard>(new X11Pasteboard(std::move(impl)));
}

X11Pasteboard::X11Pasteboard(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
X11Pasteboard::~X11Pasteboard() {
  impl_->handOver();
  // PRIMARY goes with its owner, as every program's does. Qt, still holding
  // it as the application ends, would try to hand it to the manager too and
  // wait 5 s on one that never answers (xfce4-clipman).
  if (impl_->of(Selection::primary).offer && clipboard()->ownsSelection()) {
    clipboard()->clear(QClipboard::Selection);
  }
}

void X11Pasteboard::clearContents(Selection selection) {
  Impl::Owned& owned = impl_->of(selection);
  if (owned.offer) owned.offer->onFetched = nullptr;
  owned = {};
  impl_->clearLater(selection);
}

void X11Pasteboard::writeItems(const std::vector<PasteboardItem>& items, Selection selection) {
  Entries merged;
  for (const auto& item : items) {
    for (const auto& entry : item.entries) {
      bool seen = false;
      for (const auto& kept : merged) seen = seen || kept.first == entry.first;
      if (!seen) merged.push_back(entry);
    }
  }
  if (merged.empty()) {
    clearContents(selection);
    return;
  }
  Impl::Owned& owned = impl_->of(selection);
  if (owned.offer) owned.offer->onFetched = nullptr;
  auto* offer = new Offer;
  for (const auto& [type, bytes] : merged) {
    offer->setData(QString::fromStdString(type),
                   QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
  }
  Impl* impl = impl_.get();
  offer->onFetched = [impl, selection](const QString& type) {
    impl->reportOwnFetch(selection, type);
  };
  owned.handler = nullptr;
  owned.entries = std::make_shared<const Entries>(std::move(merged));
  owned.time = impl_->reader ? impl_->reader->serverTime() : 0;
  impl_->clearing[indexOf(selection)] = false;
  // Qt deletes the offer it held before.
  clipboard()->setMimeData(offer, modeOf(selection));
  owned.offer = offer;
}

PasteboardContents X11Pasteboard::readContents(Selection selection,
                                               const PasteboardReadLimits& limits) {
  PasteboardContents contents;
  if (impl_->clearing[indexOf(selection)]) return contents;
  Impl::Owned& owned = impl_->of(selection);
  if (owned.offer) {
    contents.entries = *owned.entries;
    return contents;
  }
  QClipboard::Mode mode = modeOf(selection);
  bool ownedByQt =
      mode == QClipboard::Selection ? clipboard()->ownsSelection() : clipboard()->ownsClipboard();
  if (ownedByQt) {
    // One of the program's own windows copied: X would have it ask itself.
    if (const QMimeData* mime = clipboard()->mimeData(mode)) {
      for (const QString& format : mime->formats()) {
        if (!format.contains(QLatin1Char('/'))) continue;
        contents.entries.emplace_back(format.toStdString(), stored(*mime, format).toStdString());
      }
    }
    return contents;
  }
  if (!impl_->reader) {
    contents.complete = false;
    return contents;
  }
  return impl_->reader->read(selection, limits);
}

void X11Pasteboard::setFetchedHandler(std::function<void(const PasteboardFetch&)> handler) {
  for (Impl::Owned& owned : impl_->owned) {
    if (owned.offer) owned.handler = handler;
  }
}

}  // namespace pv
