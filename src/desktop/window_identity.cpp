#include "desktop/window_identity.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>

#include "platform/files.h"
#include "quarlin_build_config.h"

namespace quarlin::desktop {

namespace {

// Adds every <size>/apps/<entry>.png below `hicolor` to `icon`; true when one was found.
bool AddIconFiles(QIcon& icon, const QString& hicolor) {
  const QString fileName = QString::fromLatin1(kDesktopEntryId) + QStringLiteral(".png");
  bool found = false;
  const QDir sizes(hicolor);
  for (const QString& size : sizes.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
    const QString path = sizes.filePath(size + QStringLiteral("/apps/") + fileName);
    if (!QFileInfo(path).isFile()) continue;
    icon.addFile(path);
    found = true;
  }
  return found;
}

}  // namespace

QIcon InstalledWindowIcon(const std::string& programFolder) {
  const std::string folders[] = {platform::InstalledDataFolder(programFolder) + "../icons/hicolor",
                                 std::string(QUARLIN_INSTALL_DATADIR) + "/../icons/hicolor"};
  for (const std::string& folder : folders) {
    QIcon icon;
    if (AddIconFiles(icon, QString::fromStdString(folder))) return icon;
  }
  return QIcon::fromTheme(QString::fromLatin1(kDesktopEntryId));
}

void SetWindowIdentity() {
  // The class Qt gives the windows comes from the application name, which would otherwise
  // follow the name the program was started by.
  QCoreApplication::setApplicationName(QString::fromLatin1(kWindowClass));
  QGuiApplication::setDesktopFileName(QString::fromLatin1(kDesktopEntryId));
  QGuiApplication::setWindowIcon(InstalledWindowIcon(platform::ProgramFolder()));
}

}  // namespace quarlin::desktop
