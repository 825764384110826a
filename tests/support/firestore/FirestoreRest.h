#pragma once

#include <string>
#include <utility>
#include <vector>

#include "model/document/JsonReader.h"
#include "platform/Expected.h"

namespace pv::test {

// Firestore's typed REST form of a JSON value: 5 -> {"integerValue": "5"},
// objects -> {"mapValue": {"fields": ...}}, arrays -> {"arrayValue": ...}.
Json firestoreValue(const Json& value);

// Writes documents into a Firestore emulator over its REST interface, as the
// backend would write them.
class FirestoreRestClient {
 public:
  // hostPort as "127.0.0.1:8080"; projectId as the database under test uses.
  FirestoreRestClient(std::string hostPort, std::string projectId);

  // Creates the document or replaces all of its fields with those of the
  // JSON object.
  Status setDocument(const std::vector<std::string>& path, const Json& fields);
  // The same with fields already in the typed form, for values plain JSON
  // has no form of (timestamps, bytes, references, geo points).
  Status setTypedDocument(const std::vector<std::string>& path, const Json& typedFields);
  Status deleteDocument(const std::vector<std::string>& path);
  // Several documents written in one commit, so that listeners see them
  // change together.
  Status setDocuments(const std::vector<std::pair<std::vector<std::string>, Json>>& documents);
  // The request setDocuments sends, for a writer of another process (curl).
  std::string commitURL() const;
  std::string commitBody(
      const std::vector<std::pair<std::vector<std::string>, Json>>& documents) const;

 private:
  Status send(const char* method, const std::string& address, const std::string& body);
  std::string documentsURL() const;

  std::string hostPort_;
  std::string projectId_;
};

// The session's emulator (FIRESTORE_EMULATOR_HOST); empty when there is none.
std::string sessionEmulatorHost();

// An id no other test uses, for collections and documents of one test.
std::string uniqueID(const std::string& prefix);

}  // namespace pv::test
