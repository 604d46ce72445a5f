#pragma once

#include <QUrl>

namespace corvelian {

// Opens a link in the user's browser. Only https:// links are ever handed on.
class LinkOpener {
public:
    virtual ~LinkOpener() = default;
    // Whether the link was handed to the browser.
    virtual bool open(const QUrl& link) = 0;
};

// Whether a link from a feed may be opened: an https:// address with a host.
bool isOpenableLink(const QUrl& link);

}  // namespace corvelian
