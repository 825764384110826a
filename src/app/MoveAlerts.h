#pragma once

#include <QMessageBox>
#include <memory>
#include <string>

namespace pv {

// The offer to move the program, ready to run: "Move to Applications" first
// (the default, taken by Return), then "Not Now" (taken by Escape).
std::unique_ptr<QMessageBox> makeMoveOfferAlert();

// Why the move failed, with one "OK" button.
std::unique_ptr<QMessageBox> makeMoveFailedAlert(const std::string& reason);

// Runs the offer modally; true when the user chose "Move to Applications".
bool askMoveToApplications();

// Runs the failure alert modally.
void showMoveFailedAlert(const std::string& reason);

}  // namespace pv
