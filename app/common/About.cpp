/*
 * Gathers the name, version line and credits for the About panel, and opens the panel only when
 * the credits were usable.
 */
#include "app/common/About.h"

#include "app/common/AppVersion.h"

#include <QFile>
#include <QStringDecoder>

namespace corvelian {

QString aboutVersionText(const QString& version, const QString& build) {
    // One arg call fills both places, so a "%2" inside the version is not replaced by the build.
    return QStringLiteral("Version %1 (%2)").arg(version, build);
}

std::optional<AboutContent> aboutContent(const QString& creditsPath) {
    QFile file(creditsPath);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray bytes = file.readAll();
    auto decode = QStringDecoder(QStringDecoder::Utf8);
    const QString html = decode(bytes);
    // The decoder's error state is known only after decoding; credits of white space alone count
    // as none.
    if (decode.hasError() || html.trimmed().isEmpty()) return std::nullopt;
    return AboutContent{QStringLiteral("Corvelian"), aboutVersionText(appVersion(), appBuild()), html};
}

void showAboutPanel(DialogService& dialogs, QWidget* parent, const QString& creditsPath) {
    if (const auto content = aboutContent(creditsPath)) dialogs.showAbout(*content, parent);
}

}  // namespace corvelian
