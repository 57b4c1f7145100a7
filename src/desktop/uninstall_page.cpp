// The stand-alone uninstall page the uninstaller opens with "-U".

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QPushButton>

#include <memory>

#include "desktop/desktop_start.h"
#include "desktop/dialog_frame.h"
#include "desktop/dialogs.h"
#include "desktop/shell_open.h"
#include "desktop/web_targets.h"

namespace quarlin::desktop {

QDialog* CreateUninstallPage() {
  QDialog* page = NewFixedDialog(nullptr, 300, 100, Text("Uninstall", "Title"));
  page->setObjectName(QStringLiteral("uninstallPage"));

  auto* check = new QCheckBox(Text("Uninstall", "Uninstall Text"), page);
  check->setObjectName(QStringLiteral("uninstallCheck"));
  check->setGeometry(30, 20, 250, 20);
  check->setChecked(true);

  auto* next = new QPushButton(Text("Uninstall", "Next"), page);
  next->setObjectName(QStringLiteral("nextButton"));
  next->setGeometry(200, 60, 80, 25);
  next->setDefault(true);
  QObject::connect(next, &QPushButton::clicked, page, [page, check] {
    if (check->isChecked()) ShellOpen(QString::fromStdString(UninstallPageUrl()));
    page->accept();
  });

  CentreDialog(page, nullptr);
  return page;
}

int RunUninstallPage() {
  // The console start has no application object yet; the page needs one for its window.
  if (QCoreApplication::instance() == nullptr) {
    if (!CheckDisplay()) return 1;
    static char name[] = "quarlin";
    static char* argv[] = {name, nullptr};
    EnsureApplication(1, argv);
  }
  const std::unique_ptr<QDialog> page(CreateUninstallPage());
  page->exec();  // Next and the close request both end the page
  return 0;
}

}  // namespace quarlin::desktop
