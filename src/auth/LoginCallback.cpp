/*
 * Reads a sign-in callback URL and, while a sign-in is pending, stores what it carries.
 * parseLoginCallback checks the scheme on the raw text and lets QUrl reject malformed URLs. It
 * then takes the host and the query from the raw text through the local helpers, so they are
 * compared as written, not as QUrl normalises them. handleOpenURL ends the pending sign-in before
 * anything is written, writes the five items to the keychain and publishes the signed-in state.
 */
#include "auth/LoginCallback.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include "auth/PendingSignIn.h"
#include "model/signin/AuthManager.h"
#include "model/state/GlobalVariables.h"

namespace pv {
namespace {

// Percent sequences are decoded and the result is read as UTF-8; for example, "a%40b" becomes
// "a@b".
std::string percentDecoded(std::string_view text) {
  return QUrl::fromPercentEncoding(QByteArray(text.data(), qsizetype(text.size()))).toStdString();
}

// The scheme and host as written: Qt lower-cases both, and the callback
// must match them exactly.
std::optional<std::string_view> schemeOf(std::string_view url) {
  // A colon at position 0 leaves an empty scheme, so ":auth" gives none.
  auto colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  return url.substr(0, colon);
}

// Works on the text after "scheme:". Without "//" there is no authority, so "macpravik:auth?x" has
// no host. The authority ends at the first '/', '?' or '#', and anything up to the last '@' is
// dropped. For example, "//u@auth:80/x" gives "auth".
std::optional<std::string> hostOf(std::string_view afterScheme) {
  if (afterScheme.substr(0, 2) != "//") return std::nullopt;
  std::string_view authority = afterScheme.substr(2);
  authority = authority.substr(0, authority.find_first_of("/?#"));
  if (auto at = authority.rfind('@'); at != std::string_view::npos)
    authority = authority.substr(at + 1);
  // A bracketed literal keeps its brackets and any colons inside it. An unclosed '[' keeps the
  // rest of the authority whole, since substr with npos runs to the end.
  if (!authority.empty() && authority.front() == '[') {
    auto close = authority.find(']');
    authority = authority.substr(0, close == std::string_view::npos ? close : close + 1);
  } else {
    authority = authority.substr(0, authority.find(':'));
  }
  return percentDecoded(authority);
}

// The fragment is cut first, so a '?' inside it starts no query; "x?a=1#b?c" gives "a=1".
std::string_view queryOf(std::string_view url) {
  url = url.substr(0, url.find('#'));
  auto question = url.find('?');
  return question == std::string_view::npos ? std::string_view() : url.substr(question + 1);
}

}  // namespace

// Items are split on every '&' and each is split at its first '=', so "a=b=c" maps "a" to "b=c".
// An empty item, as in "a=1&&b=2", erases the entry with the empty name.
std::map<std::string, std::string> queryDictionary(std::string_view query) {
  std::map<std::string, std::string> items;
  if (query.empty()) return items;
  size_t start = 0;
  while (true) {
    auto end = query.find('&', start);
    std::string_view item =
        query.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (auto equals = item.find('='); equals != std::string_view::npos)
      items[percentDecoded(item.substr(0, equals))] = percentDecoded(item.substr(equals + 1));
    else
      items.erase(percentDecoded(item));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return items;
}

std::optional<LoginCallback> parseLoginCallback(std::string_view url) {
  auto scheme = schemeOf(url);
  if (!scheme || *scheme != "macpravik") return std::nullopt;
  // Only the validity check uses QUrl; the parts it parsed are not read afterwards.
  QUrl parsed(QString::fromUtf8(url.data(), qsizetype(url.size())), QUrl::StrictMode);
  if (!parsed.isValid()) return std::nullopt;
  auto items = queryDictionary(queryOf(url));
  // Skipping the scheme's length plus one steps over the scheme and its colon.
  auto host = hostOf(url.substr(scheme->size() + 1));
  if (!host || *host != "auth") return std::nullopt;

  LoginCallback callback;
  // All five names must be present, and the first missing one returns none. Items with other names
  // are ignored.
  const std::pair<const char*, std::string*> fields[] = {
      {"uid", &callback.uid},
      {"email", &callback.email},
      {"access_token", &callback.accessToken},
      {"refresh_token", &callback.refreshToken},
      {"workspace_id", &callback.workspaceID},
  };
  for (const auto& [name, field] : fields) {
    auto item = items.find(name);
    if (item == items.end()) return std::nullopt;
    *field = item->second;
  }
  return callback;
}

void handleOpenURL(std::string_view url,
                   const std::function<void(bool force)>& decideLaunchPresentation) {
  auto callback = parseLoginCallback(url);
  if (!callback) return;
  auto& pending = PendingSignIn::shared();
  if (!pending.isPending()) return;
  // The pending sign-in is ended before the writes, so it cannot take a second callback.
  pending.end();

  // Each write stands alone: a failed one does not keep the next from being made.
  Keychain& keychain = AuthManager::shared().keychain();
  keychain.write(callback->uid, AuthManager::kUID);
  keychain.write(callback->email, AuthManager::kEmail);
  keychain.write(callback->accessToken, AuthManager::kAccessToken);
  keychain.write(callback->refreshToken, AuthManager::kRefreshToken);
  keychain.write(callback->workspaceID, AuthManager::kWorkspaceID);

  GlobalVariables::isLoggedIn().publish(true);
  // The force flag is always set here, and an empty callback is simply not called.
  if (decideLaunchPresentation) decideLaunchPresentation(true);
}

}  // namespace pv
