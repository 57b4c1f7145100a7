#pragma once
// Hands a document, web address or mail link to the desktop's default application.

#include <QString>
#include <QUrl>

namespace quarlin::desktop {

// Opens `target` (an absolute URL such as "https://..." or "mailto:...", or a local path)
// with QDesktopServices::openUrl. A failure is silent: there is nobody to tell but the user,
// who sees that no browser opened.
void ShellOpen(const QString& target);

// The URL the desktop is given for `target`: a URL with a scheme as written, anything else
// as a local file (relative to the current folder), never a guessed web host.
QUrl ShellOpenUrl(const QString& target);

// The function ShellOpen hands its target to. Tests install one that records targets instead
// of starting a browser; nullptr restores the real one. Returns the previous opener.
using ShellOpener = void (*)(const QString& target);
ShellOpener SetShellOpener(ShellOpener opener);

}  // namespace quarlin::desktop
