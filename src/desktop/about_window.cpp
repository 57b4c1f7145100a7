// The About window: banner, the program's title, the site and mail links, OK.

#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>

#include "desktop/dialog_frame.h"
#include "desktop/dialogs.h"
#include "desktop/shell_open.h"
#include "desktop/web_targets.h"
#include "resources/themes.h"
#include "settings/identity.h"

namespace quarlin::desktop {

namespace {

// A blue link whose click goes through ShellOpen, never the label's own URL handling.
QLabel* NewLink(QDialog* dialog, const QString& shown, const QString& target, int x, int y,
                const char* name) {
  // The rich text exists only to make the label look and behave like a link. Its "#" address is
  // never opened: the click handler ignores the activated address and uses the target it captured.
  auto* link = new QLabel(dialog);
  link->setObjectName(QString::fromLatin1(name));
  link->setGeometry(x, y, 215, 20);
  link->setTextFormat(Qt::RichText);
  // Escaping keeps a "<" or "&" in the shown text from being read as markup, since the label is
  // set to rich text.
  link->setText(
      QStringLiteral("<a href=\"#\" style=\"color:#0000ff\">%1</a>").arg(shown.toHtmlEscaped()));
  link->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
  link->setOpenExternalLinks(false);
  link->setCursor(Qt::PointingHandCursor);
  // The target is captured by value because the callers pass temporaries that are gone long before
  // the user clicks. With the dialog as context the connection ends when the dialog does.
  QObject::connect(link, &QLabel::linkActivated, dialog, [target] { ShellOpen(target); });
  return link;
}

QLabel* NewText(QDialog* dialog, const QString& text, int x, int y, int width) {
  auto* label = new QLabel(text, dialog);
  label->setGeometry(x, y, width, 20);
  return label;
}

}  // namespace

QDialog* CreateAboutWindow(QWidget* parent) {
  QDialog* dialog = NewFixedDialog(parent, 360, 240, Text("About", "Title"));
  dialog->setObjectName(QStringLiteral("aboutWindow"));

  auto* banner = new QLabel(dialog);
  banner->setObjectName(QStringLiteral("aboutBanner"));
  banner->setGeometry(0, 0, 360, 40);
  // Without a picture the label stays as an empty strip 40 pixels high, and nothing below it moves
  // because every position here is fixed.
  if (const QImage& picture = resources::AboutBanner(); !picture.isNull()) {
    banner->setPixmap(QPixmap::fromImage(picture));
  }

  // Created before the texts and links it surrounds, so that they stack above it. Created after
  // them it would lie on top, and clicks meant for the links would land on the frame.
  auto* frame = new QFrame(dialog);
  frame->setGeometry(0, 40, 360, 150);
  frame->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);

  auto* title = NewText(dialog, QString::fromStdString(settings::VersionedTitle() + " - FREEWARE"),
                        20, 50, 320);
  title->setObjectName(QStringLiteral("aboutTitle"));
  title->setAlignment(Qt::AlignCenter);
  NewText(dialog, Text("About", "Website"), 80, 100, 60);
  NewText(dialog, Text("About", "Email"), 80, 120, 50);
  NewLink(dialog, QString::fromStdString(HomePageUrl()), QString::fromStdString(HomePageUrl()), 140,
          100, "siteLink");
  // The mail address is built from data and length together, so it does not depend on a
  // terminating zero. The label shows the plain address, while the click opens the link from
  // SupportMailLink.
  NewLink(dialog,
          QString::fromUtf8(settings::SupportMail().data(),
                            static_cast<qsizetype>(settings::SupportMail().size())),
          QString::fromStdString(SupportMailLink()), 140, 120, "mailLink");

  auto* ok = new QPushButton(Text("Dialog", "OK"), dialog);
  ok->setObjectName(QStringLiteral("okButton"));
  ok->setGeometry(140, 200, 80, 25);
  ok->setDefault(true);  // Return; Escape closes every QDialog
  QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
  ok->setFocus(Qt::OtherFocusReason);

  CentreDialog(dialog, parent);
  return dialog;
}

// No pointer is kept here: the window deletes itself when it closes.
void OpenAboutWindow(QWidget* parent) { ShowModalToParent(CreateAboutWindow(parent)); }

}  // namespace quarlin::desktop
