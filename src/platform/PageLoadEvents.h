// The seam that tells when a browser has finished loading a page. On Linux the
// browsers (Firefox, Chromium) announce it on the accessibility bus as
// document:load-complete, which the X11 platform hears on its accessibility
// thread; tests use fake/FakePageLoadEvents.
#pragma once

#include <QString>
#include <functional>

namespace vdk {

class TPageLoadEvents {
public:
    virtual ~TPageLoadEvents() = default;
    // False when no report can come (no accessibility bus); why says so in words for the user.
    virtual bool Available(QString& why) = 0;
    // From now on each completed load, with the document's address (empty when
    // the browser gave none), on the main thread; an empty function stops it.
    virtual void Watch(std::function<void(const QString& url)> onLoaded) = 0;
};

// Whether a load the browser reported is the page asked for: the same host
// (a leading "www." aside), or any page when the browser gave no address.
// Redirects within the site (scheme, path) still count.
bool IsRequestedPage(const QString& requested, const QString& loaded);

} // namespace vdk
