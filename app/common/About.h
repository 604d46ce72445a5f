#pragma once

#include "app/common/DialogService.h"

#include <QString>
#include <optional>

namespace corvelian {

// Where the application keeps its credits: an HTML resource.
inline constexpr char kCreditsResource[] = ":/Credits.html";

// "Version V (B)" for the About panel.
QString aboutVersionText(const QString& version, const QString& build);

// The About panel's content with the credits read from `creditsPath` (UTF-8
// HTML). None when there is no such file, it cannot be read, or it holds no
// text: then no panel is shown at all.
std::optional<AboutContent> aboutContent(const QString& creditsPath = QString::fromLatin1(kCreditsResource));

// The About command: shows the panel through the service, or nothing when
// aboutContent gives none.
void showAboutPanel(DialogService& dialogs, QWidget* parent,
                    const QString& creditsPath = QString::fromLatin1(kCreditsResource));

}  // namespace corvelian
