/*
 * Builds the preference dialog's controls and grid, and moves a settings record into them and back
 * out. SetSettings keeps a copy of the record, refills the port list from the machine's serial
 * devices and sets each control, clamping list indexes to the lists. GetSettings starts from that
 * copy and overwrites each field from its control, so fields without a control pass through
 * unchanged. The version list decides which boot-loader controls are visible, both when the user
 * changes it and once at the end of SetSettings.
 */
#include "ui/app/PreferenceDlg.h"

#include "portio/SerialPortList.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

// Hidden controls keep their place, so the dialog does not jump.
template <class W> W* Keeping(W* pWidget) {
    // Sets retain-size-when-hidden on the widget's own policy and returns the same pointer, so the
    // call can wrap a new widget inside the constructor's member initializers.
    QSizePolicy policy = pWidget->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    pWidget->setSizePolicy(policy);
    return pWidget;
}

} // namespace

CPreferenceDlg::CPreferenceDlg(QWidget* pParent)
    : QDialog(pParent), m_pPort(new QComboBox(this)),
      m_pPostReset(Keeping(new QCheckBox(QStringLiteral("Post Reset"), this))),
      m_cbVersion(new QComboBox(this)), m_pResetAddr(Keeping(new QLineEdit(this))),
      m_pResetAddrLabel(Keeping(new QLabel(QStringLiteral("Reset Addr"), this))),
      m_pStartFlash(Keeping(new QLineEdit(this))),
      m_pStartFlashLabel(Keeping(new QLabel(QStringLiteral("StartFlash"), this))),
      m_pProxy(new QLineEdit(this)), m_pProxyType(new QComboBox(this)) {
    setWindowTitle(QStringLiteral("Dialog"));
    // Editable with NoInsert: typed text stays as edit text only and is never added to the list of
    // devices.
    m_pPort->setEditable(true);
    m_pPort->setInsertPolicy(QComboBox::NoInsert);
    m_pPort->setMinimumContentsLength(18);
    m_cbVersion->addItems({QStringLiteral("Boot Version 0"), QStringLiteral("Boot Version 1"),
                           QStringLiteral("Boot Version 2"), QStringLiteral("Update Boot Mode")});
    m_pProxyType->addItems(
        {QStringLiteral("HTTP"), QStringLiteral("SOCKS4"), QStringLiteral("SOCKS5")});
    // Shown but not changeable; SetSettings and GetSettings still pass its index through.
    m_pProxyType->setEnabled(false);

    auto* pPortLabel = new QLabel(QStringLiteral("Host:Port / COMx"), this);
    pPortLabel->setBuddy(m_pPort);
    auto* pProxyLabel = new QLabel(QStringLiteral("Proxy:port"), this);
    pProxyLabel->setBuddy(m_pProxy);
    auto* pProxyTypeLabel = new QLabel(QStringLiteral("Proxy type"), this);
    m_pStartFlashLabel->setBuddy(m_pStartFlash);
    m_pResetAddrLabel->setBuddy(m_pResetAddr);

    auto* pButtons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    pButtons->button(QDialogButtonBox::Ok)->setDefault(true);
    connect(pButtons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(pButtons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // Left: how the board is reached; right: the boot loader and addresses.
    auto* pGrid = new QGridLayout(this);
    pGrid->setHorizontalSpacing(24);
    pGrid->addWidget(pPortLabel, 0, 0);
    pGrid->addWidget(m_pPort, 1, 0);
    pGrid->addWidget(m_cbVersion, 1, 1);
    pGrid->addWidget(m_pPostReset, 2, 0);
    pGrid->addWidget(m_pStartFlashLabel, 2, 1);
    pGrid->addWidget(m_pStartFlash, 3, 1);
    pGrid->addWidget(pProxyLabel, 4, 0);
    pGrid->addWidget(m_pResetAddrLabel, 4, 1);
    pGrid->addWidget(m_pProxy, 5, 0);
    pGrid->addWidget(m_pResetAddr, 5, 1);
    pGrid->addWidget(pProxyTypeLabel, 6, 0);
    pGrid->addWidget(m_pProxyType, 7, 0);
    pGrid->setRowMinimumHeight(8, 8);
    pGrid->addWidget(pButtons, 9, 0, 1, 2);
    pGrid->setSizeConstraint(QLayout::SetFixedSize);

    // Connected last, so filling the version list above, which selects its first item, does not
    // run the handler before the controls are placed.
    connect(m_cbVersion, &QComboBox::currentIndexChanged, this,
            &CPreferenceDlg::OnSelchangeVersion);
}

void CPreferenceDlg::FillSerialPorts() {
    m_pPort->clear();
    std::vector<_SERIALPORTINFO> ports;
    // When listing fails the list stays empty; a port can still be typed.
    if (!ListSerialPorts(ports))
        return;
    for (const _SERIALPORTINFO& port : ports) {
        m_pPort->addItem(QString::fromStdWString(port.strPath));
        QString strTip = QString::fromStdWString(port.strDescription);
        // The tooltip is the device description, or the driver name when there is no description.
        if (strTip.isEmpty())
            strTip = QString::fromStdWString(port.strDriver);
        // count() - 1 is the item just added.
        m_pPort->setItemData(m_pPort->count() - 1, strTip, Qt::ToolTipRole);
    }
}

void CPreferenceDlg::SetSettings(const _SETTINGS& settings) {
    m_settings = settings;
    FillSerialPorts();
    // Index -1 first, so no listed device stays selected and the edit text below shows the stored
    // port exactly, even when it names no listed device.
    m_pPort->setCurrentIndex(-1);
    m_pPort->setEditText(QString::fromStdWString(settings.m_Port));
    m_pPostReset->setChecked(settings.m_PostReset != 0);
    // A stored version outside the four items leaves no selection; GetSettings then keeps the
    // stored value. For example, m_Version 5 gives -1 here and comes back as 5.
    m_cbVersion->setCurrentIndex(
        settings.m_Version >= 0 && settings.m_Version < m_cbVersion->count() ? settings.m_Version
                                                                             : -1);
    m_pResetAddr->setText(QString::fromStdWString(settings.m_ResetAddr));
    m_pStartFlash->setText(QString::fromStdWString(settings.m_StartFlash));
    m_pProxy->setText(QString::fromStdWString(settings.m_Proxy));
    m_pProxyType->setCurrentIndex(settings.m_ProxyType >= 0 &&
                                          settings.m_ProxyType < m_pProxyType->count()
                                      ? settings.m_ProxyType
                                      : -1);
    // Called directly because setCurrentIndex signals only on a change; a stored version 0 matches
    // the index the new list already has, so no signal would come.
    OnSelchangeVersion(m_cbVersion->currentIndex());
}

_SETTINGS CPreferenceDlg::GetSettings() const {
    _SETTINGS settings = m_settings;
    settings.m_Port = m_pPort->currentText().toStdWString();
    settings.m_PostReset = m_pPostReset->isChecked() ? 1 : 0;
    if (m_cbVersion->currentIndex() >= 0)
        settings.m_Version = m_cbVersion->currentIndex();
    settings.m_ResetAddr = m_pResetAddr->text().toStdWString();
    settings.m_StartFlash = m_pStartFlash->text().toStdWString();
    settings.m_Proxy = m_pProxy->text().toStdWString();
    if (m_pProxyType->currentIndex() >= 0)
        settings.m_ProxyType = m_pProxyType->currentIndex();
    return settings;
}

void CPreferenceDlg::OnSelchangeVersion(int nIndex) {
    // -1 (no selection) and anything past the four items leave visibility as it is.
    if (nIndex < 0 || nIndex > 3)
        return;
    const bool bShow = nIndex != 3; // "Update Boot Mode" uses none of these
    // Labels hide together with their fields, and all five were made with Keeping, so they hold
    // their grid cells.
    for (QWidget* pControl : std::initializer_list<QWidget*>{
             m_pStartFlash, m_pResetAddr, m_pPostReset, m_pStartFlashLabel, m_pResetAddrLabel})
        pControl->setVisible(bShow);
}
