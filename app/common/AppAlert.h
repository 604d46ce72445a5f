#pragma once

#include <QString>
#include <QUuid>
#include <exception>
#include <optional>

namespace corvelian {

// A failure the user must see: a title chosen by the operation that failed and a
// message taken from the error. Every alert has its own id, so two alerts with the
// same texts are still two alerts.
struct AppAlert {
    QUuid id;
    QString title;
    std::optional<QString> message;

    // A new alert with a fresh id. The message is the error's description when it is
    // a DescribedError (AppError and the import and simulation errors), and the
    // error's own text (what()) for any other error.
    AppAlert(const QString& title, const std::exception& error);
    // A new alert with the given texts.
    AppAlert(const QString& title, std::optional<QString> message);

    friend bool operator==(const AppAlert&, const AppAlert&) = default;
};

// The titles of the alerts the application shows.
namespace alertTitles {
inline constexpr char failedToImportQuorsetProject[] = "Failed to import Quorset project";
inline constexpr char failedToUpdateLaunchParameters[] = "Failed to update ions' launch parameters";
inline constexpr char simulationDidNotPassVerification[] = "Simulation did not pass verification!";
inline constexpr char failedToSetScriptsDirectory[] = "Failed to set the Scripts directory";
inline constexpr char failedToAccessFly2File[] = "Failed to access Fly2 simulation file";
inline constexpr char noPermissionForFly2File[] = "Do not have permission to access Fly2 simulation file";
inline constexpr char failedToImportFly2Simulation[] = "Failed to import Fly2 simulation";
inline constexpr char failedToWritePdf[] = "Failed to write PDF";
inline constexpr char failedToReadSimulations[] = "Failed to read simulations' ions";
}  // namespace alertTitles

}  // namespace corvelian
