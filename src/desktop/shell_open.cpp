#include "desktop/shell_open.h"

#include <QDesktopServices>
#include <QUrl>

namespace quarlin::desktop {

namespace {

void OpenWithDesktop(const QString& target) {
  // A local path becomes a file URL; anything with a scheme is taken as written.
  const QUrl url = QUrl::fromUserInput(target);
  if (!url.isValid()) return;
  QDesktopServices::openUrl(url);
}

ShellOpener g_opener = OpenWithDesktop;

}  // namespace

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
