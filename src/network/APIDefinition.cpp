#include "network/APIDefinition.h"

namespace pv {

const char* httpMethodName(QZHTTPMethod method) {
  switch (method) {
    case QZHTTPMethod::get:
      return "GET";
    case QZHTTPMethod::post:
      return "POST";
    case QZHTTPMethod::put:
      return "PUT";
    case QZHTTPMethod::patch:
      return "PATCH";
    case QZHTTPMethod::delete_:
      break;
  }
  return "DELETE";
}

const char* printedName(QZHTTPMethod method) {
  switch (method) {
    case QZHTTPMethod::get:
      return "get";
    case QZHTTPMethod::post:
      return "post";
    case QZHTTPMethod::put:
      return "put";
    case QZHTTPMethod::patch:
      return "patch";
    case QZHTTPMethod::delete_:
      break;
  }
  return "delete";
}

const char* rawValue(HTTPVersion) { return "v2"; }

std::optional<HTTPVersion> httpVersionFromRawValue(std::string_view text) {
  if (text == "v2") return HTTPVersion::v2;
  return std::nullopt;
}

}  // namespace pv
