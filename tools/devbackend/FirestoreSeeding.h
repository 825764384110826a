#pragma once

#include <functional>
#include <string>

#include "devbackend/SampleData.h"
#include "platform/Expected.h"

class QNetworkAccessManager;

namespace pv::devbackend {

// Writes every sample note into a Firestore emulator, as the backend keeps
// them ("workspaces"/<id>/"notes"/<note id>), in one commit; done is called
// on the main loop with the outcome.
void seedFirestore(QNetworkAccessManager& network, const std::string& hostPort,
                   const std::string& projectId, const SampleData& data,
                   std::function<void(Status)> done);

}  // namespace pv::devbackend
