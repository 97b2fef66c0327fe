#include "ui/app/AboutDlg.h"
#include "ui/app/AppResources.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>

CAboutDlg::CAboutDlg(QWidget* pParent) : QDialog(pParent) {
    // The icon below is loaded from a ":/icons" path, which resolves only after the resources are
    // registered.
    InitAppResources();
    setWindowTitle(QStringLiteral("About Quorvel"));
    auto* pIcon = new QLabel(this);
    pIcon->setPixmap(QIcon(QStringLiteral(":/icons/quorvel-48.png")).pixmap(48, 48));
    pIcon->setAlignment(Qt::AlignTop);
    auto* pVersion = new QLabel(QStringLiteral("Quorvel, Version 3.6"), this);
    // The object name lets findChild locate this label.
    pVersion->setObjectName(QStringLiteral("version"));
    auto* pCopyright = new QLabel(QStringLiteral("Copyright (C) Varnom"), this);
    auto* pButtons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    pButtons->button(QDialogButtonBox::Ok)->setDefault(true);
    connect(pButtons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* pLayout = new QGridLayout(this);
    pLayout->setHorizontalSpacing(16);
    pLayout->addWidget(pIcon, 0, 0, 2, 1);
    pLayout->addWidget(pVersion, 0, 1);
    pLayout->addWidget(pCopyright, 1, 1);
    pLayout->addWidget(pButtons, 2, 0, 1, 2);
    pLayout->setSizeConstraint(QLayout::SetFixedSize);
}
