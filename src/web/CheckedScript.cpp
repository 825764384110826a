/*
 * Wraps a page script in JavaScript that always returns a JSON text naming the outcome, and reads
 * that text back into a ScriptOutcome. When the script begins with a dotted call, the wrapper
 * first checks that the name is a function and otherwise reports it as missing. The wrapper
 * reports a throw, undefined, and a result JSON cannot carry as separate kinds. scriptOutcome
 * turns anything it cannot read into an exception.
 */
#include "web/CheckedScript.h"

#include "model/document/JsonReader.h"

namespace pv {

namespace {

bool isIdentifierStart(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '$';
}
bool isIdentifierPart(char c) { return isIdentifierStart(c) || (c >= '0' && c <= '9'); }

// The function a script of the form `name(` or `a.b.name(` calls; empty for
// any other script. Read by hand: the script may be a whole note long.
std::string calledFunction(const std::string& script) {
  // Examples: "  app.run(1)" gives "app.run"; "a. b(" gives "a.b", since blanks after a dot are
  // skipped; "x = f(1)" and "a\n(" give empty, because only blanks and tabs may stand between a
  // name and "(" or ".". A blank script leaves at at npos and the loop never runs.
  std::size_t at = script.find_first_not_of(" \t\r\n");
  std::string path;
  while (at < script.size() && isIdentifierStart(script[at])) {
    std::size_t start = at;
    while (at < script.size() && isIdentifierPart(script[at])) ++at;
    path.append(script, start, at - start);
    at = script.find_first_not_of(" \t", at);
    if (at == std::string::npos) return {};
    if (script[at] == '(') return path;
    if (script[at] != '.') return {};
    path += '.';
    // When something other than a name follows a dot, the loop ends and the result is empty.
    at = script.find_first_not_of(" \t", at + 1);
  }
  return {};
}

std::string trimmedStart(const std::string& script) {
  auto start = script.find_first_not_of(" \t\r\n");
  // Because leading whitespace is removed, the script starts on the same line as return.
  return start == std::string::npos ? std::string() : script.substr(start);
}

}  // namespace

std::string checkedScript(const std::string& script) {
  std::string function = calledFunction(script);
  std::string out =
      "(function () {\n"
      "var out = function (o) { return JSON.stringify(o); };\n"
      "var text = function (e) { try { return String(e); } catch (_) { return 'an exception'; } "
      "};\n";
  if (!function.empty()) {
    // typeof runs inside try, so an undefined object in the path, such as a in a.b, counts as a
    // missing function and not as a throw. The name holds only identifier characters and dots, so
    // it cannot end the quoted message early.
    out += "var kind; try { kind = typeof (" + function +
           "); } catch (_) { kind = 'undefined'; }\n"
           "if (kind !== 'function') return out({kind: 'missingFunction', message: '" +
           function + " is not a function of the page'});\n";
  }
  // The script on lines of its own, so that a trailing comment cannot take
  // the rest of the wrapper with it; no line break after `return`, which
  // would end the statement there.
  out += "var value;\ntry { value = (function () { return " + trimmedStart(script) +
         "\n})(); } catch (e) { return out({kind: 'exception', message: text(e)}); }\n"
         "if (value === undefined) return out({kind: 'value'});\n"
         "var json; try { json = JSON.stringify(value); } catch (e) {\n"
         "  return out({kind: 'exception', message: 'the result cannot be returned: ' + text(e)}); "
         "}\n"
         "if (json === undefined) return out({kind: 'exception', message: 'the result cannot be "
         "returned: a ' + typeof value});\n"
         "return out({kind: 'value', json: json});\n"
         "})()";
  return out;
}

ScriptOutcome scriptOutcome(bool ran, const std::string& resultJSON) {
  ScriptOutcome outcome;
  // Exception is the default; an empty or non-object result keeps it with the fixed message.
  outcome.kind = ScriptOutcome::Kind::exception;
  auto result = ran ? jsonread::parse(resultJSON) : std::nullopt;
  if (!result || !result->is_object()) {
    outcome.message = "the script did not run: it does not parse, or the page went away";
    return outcome;
  }
  // Any kind other than the two named, "exception" included, stays an exception carrying the
  // wrapper's message.
  auto kind = jsonread::string(*result, "kind").value_or("");
  outcome.message = jsonread::string(*result, "message").value_or("");
  if (kind == "missingFunction") {
    outcome.kind = ScriptOutcome::Kind::missingFunction;
  } else if (kind == "value") {
    outcome.kind = ScriptOutcome::Kind::value;
    // An undefined result has no json and leaves value empty; json that does not parse turns the
    // outcome into an exception.
    if (auto json = jsonread::string(*result, "json")) {
      outcome.value = jsonread::parse(*json);
      if (!outcome.value) {
        outcome.kind = ScriptOutcome::Kind::exception;
        outcome.message = "the result cannot be read";
      }
    }
  }
  return outcome;
}

}  // namespace pv
