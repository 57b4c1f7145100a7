/*
 * Turns a path or address into a URL and passes it to a replaceable opener, by default the
 * desktop's.
 */
#include "desktop/shell_open.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace quarlin::desktop {

namespace {

void OpenWithDesktop(const QString& target) {
  const QUrl url = ShellOpenUrl(target);
  if (url.isValid()) QDesktopServices::openUrl(url);
}

ShellOpener g_opener = OpenWithDesktop;

}  // namespace

QUrl ShellOpenUrl(const QString& target) {
  if (!target.startsWith(u'/')) {
    const QUrl url(target, QUrl::StrictMode);
    // A one-letter scheme is not accepted, so "c:notes" becomes a local file, as does
    // "readme.txt", which has no scheme.
    if (url.isValid() && url.scheme().size() > 1) return url;
  }
  return QUrl::fromLocalFile(QFileInfo(target).absoluteFilePath());
}

void ShellOpen(const QString& target) {
  if (target.isEmpty()) return;
  g_opener(target);
}

ShellOpener SetShellOpener(ShellOpener opener) {
  const ShellOpener previous = g_opener;
  g_opener = opener != nullptr ? opener : OpenWithDesktop;
  return previous;
}

}  // namespace quarlin::desktop
