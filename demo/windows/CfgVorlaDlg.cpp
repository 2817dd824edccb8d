#include "windows/CfgVorlaDlg.h"

#include "model/AddressText.h"
#include "app/DemoApp.h"
#include "app/Dialogs.h"
#include "app/DriverBinding.h"
#include "model/ErrorText.h"
#include "windows/MainView.h"
#include "model/CfgVorlaText.h"

#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <vector>

namespace demo {

namespace {

QLineEdit *AddressBox(QWidget *pParent, const char *szName)
{
    auto *pBox = new QLineEdit("xx.xx.xx.xx", pParent);
    pBox->setObjectName(szName);
    pBox->setFixedWidth(150);
    return pBox;
}

QString Latin1(const std::string &text) { return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())); }

} // namespace

CCfgVorlaDlg::CCfgVorlaDlg(IMainView *pMain)
    : QDialog(pMain->Window(), Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint), m_pMain(pMain)
{
    setObjectName("CfgVorlaDlg");
    setWindowTitle("Configuration Dialog");
    auto *pGrid = new QGridLayout(this);
    MAC_Address = AddressBox(this, "MAC_Address");
    MAC_Address->setReadOnly(true);
    MAC_Address->setEnabled(false);
    IP_Address = AddressBox(this, "IP_Address");
    Subnet_Mask = AddressBox(this, "Subnet_Mask");
    GateWay_IP = AddressBox(this, "GateWay_IP");
    const std::pair<const char *, QLineEdit *> rows[] = {
        {"MAC Address", MAC_Address}, {"IP address", IP_Address}, {"Subnet Mask", Subnet_Mask}, {"Gateway IP", GateWay_IP}};
    int row = 0;
    for (const auto &[szLabel, pBox] : rows) {
        pGrid->addWidget(new QLabel(szLabel, this), row, 0);
        pGrid->addWidget(pBox, row++, 1);
    }
    for (QLineEdit *pBox : {IP_Address, Subnet_Mask, GateWay_IP})
        pBox->installEventFilter(this);

    auto *pDhcp = new QGroupBox("DHCP timeout", this);
    auto *pDhcpRow = new QHBoxLayout(pDhcp);
    DHCP_TimeOut = new QLineEdit(pDhcp);
    DHCP_TimeOut->setObjectName("DHCP_TimeOut");
    DHCP_TimeOut->setAlignment(Qt::AlignCenter);
    DHCP_TimeOut->setFixedWidth(60);
    pDhcpRow->addWidget(DHCP_TimeOut);
    pDhcpRow->addWidget(new QLabel("Secs", pDhcp));
    pGrid->addWidget(pDhcp, row, 0);

    auto *pRange = new QGroupBox("Input Range", this);
    auto *pRangeRow = new QHBoxLayout(pRange);
    CmbADRange = new QComboBox(pRange);
    CmbADRange->setObjectName("CmbADRange");
    for (const char *szEntry : RANGE_ENTRIES)
        CmbADRange->addItem(szEntry);
    CmbADRange->setCurrentIndex(-1);
    pRangeRow->addWidget(CmbADRange);
    pRangeRow->addWidget(new QLabel("Volts", pRange));
    pGrid->addWidget(pRange, row++, 1);

    auto *pButtons = new QHBoxLayout;
    DownloadBtn = new QPushButton("&Download", this);
    DownloadBtn->setObjectName("DownloadBtn");
    DownloadBtn->setAutoDefault(false);
    OKButton = new QPushButton("E&xit", this);
    OKButton->setObjectName("OKButton");
    OKButton->setAutoDefault(false);
    pButtons->addWidget(DownloadBtn);
    pButtons->addWidget(OKButton);
    pGrid->addLayout(pButtons, row, 0, 1, 2);

    connect(CmbADRange, &QComboBox::activated, this, [this](int index) { SelectRange(index); });
    connect(DownloadBtn, &QPushButton::clicked, this, [this] { DownloadClick(); });
    connect(OKButton, &QPushButton::clicked, this, &QDialog::reject);
    adjustSize();
    setFixedSize(sizeHint());
}

bool CCfgVorlaDlg::Load()
{
    std::vector<char> buffer(2049, '\0');
    const int result = Drv().Pub_GetSelfTestRst(&App().ShownObj(), buffer.data());
    if (result != 0) {
        m_pMain->AddLogWnd("Self test >> FAILED -" + ErrorCodeName(result));
        return false;
    }
    buffer.back() = '\0';
    const CfgVorlaText text = ParseCfgVorlaText(std::string_view(buffer.data()));
    const std::pair<const std::optional<std::string> &, QLineEdit *> boxes[] = {
        {text.Mac, MAC_Address}, {text.Ip, IP_Address}, {text.Mask, Subnet_Mask},
        {text.Gateway, GateWay_IP}, {text.DhcpTimeout, DHCP_TimeOut}};
    for (const auto &[value, pBox] : boxes)
        if (value)
            pBox->setText(Latin1(*value));
    if (text.FullScale)
        SelectRange(RangeEntryOfFullScale(*text.FullScale));
    return true;
}

void CCfgVorlaDlg::SelectRange(int index)
{
    if (index < 0 || index >= NUM_RANGE_ENTRIES)
        return;
    CmbADRange->setCurrentIndex(index);
    App().ShownObj().bADRange = RangeCodeOfEntry(index);
}

bool CCfgVorlaDlg::eventFilter(QObject *pWatched, QEvent *pEvent)
{
    if (pEvent->type() == QEvent::FocusOut) {
        auto *pBox = qobject_cast<QLineEdit *>(pWatched);
        if (pBox)
            pBox->setText(QString::fromStdString(NormalizeIP(pBox->text().toStdString())));
    }
    return QDialog::eventFilter(pWatched, pEvent);
}

void CCfgVorlaDlg::DownloadClick()
{
    // The driver keeps the window alive while it sends; a second click then waits its turn.
    if (m_bDownloading)
        return;
    const std::optional<uint8_t> dhcp = DhcpTimeoutValue(DHCP_TimeOut->text().toStdString());
    if (!dhcp) {
        Dialogs().MessageBox(this, "Invalid DHCP timeout. DHCP timeout must be a whole number between 0 and 255",
                             MsgButtons::Ok);
        return;
    }
    const std::optional<int32_t> ip = AddressValue(IP_Address->text().toStdString());
    const std::optional<int32_t> mask = AddressValue(Subnet_Mask->text().toStdString());
    const std::optional<int32_t> gateway = AddressValue(GateWay_IP->text().toStdString());
    if (!ip || !mask || !gateway) {
        Dialogs().MessageBox(this, "Invalid IP", MsgButtons::Ok);
        return;
    }
    if (Dialogs().MessageBox(this,
                             "You're about downloading new setting to Vorla\n"
                             "it may cause Vorla stop working, Are you sure?",
                             MsgButtons::YesNo) != MsgAnswer::Yes)
        return;
    m_bDownloading = true;
    const int result = Drv().Pub_SetNewIPAddr(&App().ShownObj(), static_cast<uint32_t>(*ip),
                                              static_cast<uint32_t>(*mask), static_cast<uint32_t>(*gateway), *dhcp);
    m_pMain->AddLogWnd(result == 0 ? "SetNewIpAddr >> OK" : "SetNewIpAddr >> FAILED");
    m_pMain->ConnectClick();
    m_bDownloading = false;
    accept();
}

} // namespace demo
