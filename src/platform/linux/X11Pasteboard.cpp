#include "platform/linux/X11Pasteboard.h"

#include <QtGui/qguiapplication_platform.h>
#include <QAbstractNativeEventFilter>
#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMetaObject>
#include <QMimeData>
#include <QPointer>
#include <QTimer>

#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <list>
#include <map>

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
// program's own windows and, at the end, to the clipboard manager.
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

  // An INCR transfer to one requestor's property.
  struct Transfer {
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

  // The client of the focused window, by its id base; none when nothing
  // (or the root) has the focus.
  std::optional<uint32_t> focusedClient() {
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
    return window & ~idMask;
  }

  bool focused(uint32_t requestorWindow) {
    std::optional<uint32_t> client = focusedClient();
    return !client || *client == (requestorWindow & ~idMask);
  }

  void report(const Handler& handler, const PasteboardFetch& fetch) {
    if (!handler) return;
    QMetaObject::invokeMethod(
        &context, [handler, fetch] { handler(fetch); }, Qt::QueuedConnection);
  }

  void watch(xcb_window_t window, bool on) {
    uint32_t mask = on ? XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY
                       : XCB_EVENT_MASK_NO_EVENT;
    xcb_change_window_attributes(connection, window, XCB_CW_EVENT_MASK, &mask);
  }

  // Writes one answer into the requestor's property; false when the offer
  // has nothing for the target.
  bool answer(Selection selection, const xcb_selection_request_event_t& request, xcb_atom_t target,
              xcb_atom_t property, bool byFocusedApplication) {
    Owned& current = of(selection);
    if (target == atom("TARGETS")) {
      std::vector<xcb_atom_t> list;
      for (const std::string& name : selectiontargets::offeredTargets(*current.entries)) {
        if (xcb_atom_t value = atom(name)) list.push_back(value);
      }
      xcb_change_property(connection, XCB_PROP_MODE_REPLACE, request.requestor, property,
                          XCB_ATOM_ATOM, 32, static_cast<uint32_t>(list.size()), list.data());
      return true;
    }
    if (target == atom("TIMESTAMP")) {
      if (!current.time) return false;
      xcb_change_property(connection, XCB_PROP_MODE_REPLACE, request.requestor, property,
                          XCB_ATOM_INTEGER, 32, 1, &current.time);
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
      xcb_change_property(connection, XCB_PROP_MODE_REPLACE, request.requestor, property, type, 8,
                          static_cast<uint32_t>(answered->bytes.size()), answered->bytes.data());
      report(current.handler, fetch);
      return true;
    }
    // The transfer keeps its own bytes: it ends as it began even when the
    // offer changes meanwhile.
    auto size = static_cast<uint32_t>(answered->bytes.size());
    watch(request.requestor, true);
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, request.requestor, property,
                        atom("INCR"), 32, 1, &size);
    fetch.stage = PasteboardFetch::Stage::started;
    transfers.push_back({request.requestor, property, type, std::move(answered->bytes), 0, false,
                         current.handler, fetch, Clock::now()});
    report(current.handler, fetch);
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

    xcb_selection_notify_event_t notify{};
    notify.response_type = XCB_SELECTION_NOTIFY;
    notify.time = request.time;
    notify.requestor = request.requestor;
    notify.selection = request.selection;
    notify.target = request.target;
    notify.property = XCB_ATOM_NONE;
    bool byFocusedApplication = focused(request.requestor);

    if (cleared) {
      // Nothing is offered while a clear waits, though Qt still holds the
      // old offer.
    } else if (request.target == atom("MULTIPLE")) {
      if (request.property != XCB_ATOM_NONE) {
        Reply<xcb_get_property_reply_t> pairs(xcb_get_property_reply(
            connection,
            xcb_get_property(connection, 0, request.requestor, request.property,
                             XCB_GET_PROPERTY_TYPE_ANY, 0, UINT32_MAX / 4),
            nullptr));
        if (pairs && pairs->format == 32) {
          auto count = static_cast<size_t>(xcb_get_property_value_length(pairs.get())) / 8;
          std::vector<xcb_atom_t> list(count * 2);
          std::memcpy(list.data(), xcb_get_property_value(pairs.get()), count * 8);
          bool failed = false;
          for (size_t i = 0; i < count; ++i) {
            if (!answer(selection, request, list[2 * i], list[2 * i + 1], byFocusedApplication)) {
              // A conversion that fails is told by None in its pair.
              list[2 * i + 1] = XCB_ATOM_NONE;
              failed = true;
            }
          }
          if (failed) {
            xcb_change_property(connection, XCB_PROP_MODE_REPLACE, request.requestor,
                                request.property, pairs->type, 32,
                                static_cast<uint32_t>(list.size()), list.data());
          }
          notify.property = request.property;
        }
      }
    } else {
      // Obsolete requestors name no property.
      xcb_atom_t property = request.property ? request.property : request.target;
      if (answer(selection, request, request.target, property, byFocusedApplication)) {
        notify.property = property;
      }
    }
    xcb_send_event(connection, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&notify));
    xcb_flush(connection);
    return true;
  }

  void finish(std::list<Transfer>::iterator transfer) {
    PasteboardFetch fetch = transfer->fetch;
    fetch.stage = PasteboardFetch::Stage::ended;
    report(transfer->handler, fetch);
    xcb_window_t requestor = transfer->requestor;
    transfers.erase(transfer);
    bool more = false;
    for (const Transfer& other : transfers) more = more || other.requestor == requestor;
    if (!more) watch(requestor, false);
    xcb_flush(connection);
  }

  bool handlePropertyNotify(const xcb_property_notify_event_t& event) {
    for (auto transfer = transfers.begin(); transfer != transfers.end(); ++transfer) {
      if (transfer->requestor != event.window || transfer->property != event.atom) continue;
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
      xcb_change_property(connection, XCB_PROP_MODE_REPLACE, transfer->requestor,
                          transfer->property, transfer->type, 8, static_cast<uint32_t>(chunk),
                          transfer->bytes.data() + transfer->offset);
      transfer->offset += chunk;
      transfer->emptySent = chunk == 0;
      xcb_flush(connection);
      report(transfer->handler, transfer->fetch);
      return true;
    }
    return false;
  }

  bool handleDestroy(const xcb_destroy_notify_event_t& event) {
    bool any = false;
    for (auto transfer = transfers.begin(); transfer != transfers.end();) {
      auto next = std::next(transfer);
      if (transfer->requestor == event.window) {
        any = true;
        PasteboardFetch fetch = transfer->fetch;
        fetch.stage = PasteboardFetch::Stage::ended;
        report(transfer->handler, fetch);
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
               handlePropertyNotify(*reinterpret_cast<xcb_property_notify_event_t*>(event));
      case XCB_DESTROY_NOTIFY:
        return !transfers.empty() &&
               handleDestroy(*reinterpret_cast<xcb_destroy_notify_event_t*>(event));
      default:
        return false;
    }
  }

  // The program's own window reading an offer.
  void reportOwnFetch(Selection selection, const QString& type) {
    PasteboardFetch fetch;
    fetch.selection = selection;
    fetch.type = type.toStdString();
    std::optional<uint32_t> client = focusedClient();
    fetch.byFocusedApplication = !client || *client == (ownIdBase & ~idMask);
    report(of(selection).handler, fetch);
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
  impl->reader = X11SelectionReader::open();
  impl->stalled.setInterval(1000);
  Impl* raw = impl.get();
  QObject::connect(&impl->stalled, &QTimer::timeout, &impl->context, [raw] { raw->dropStalled(); });
  QCoreApplication::instance()->installNativeEventFilter(impl.get());
  return std::unique_ptr<X11Pasteboard>(new X11Pasteboard(std::move(impl)));
}

X11Pasteboard::X11Pasteboard(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
X11Pasteboard::~X11Pasteboard() = default;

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
