// Saving and giving back DataModule1's database and host context around a run that moves them.
#include "menu/host/HostContextKeeper.h"

#include "core/FormatSettings.h"
#include "core/ServerMod.h"
#include "platform/dialogs/Dialogs.h"

#include <exception>

namespace vh {

HostContextKeeper::HostContextKeeper(TDataModule1& dm) : dm_(dm) {
  words_ = dm.HostContext;
  payYearText_ = dm.PayYearText;
  engineDateFormat_ = dm.EngineDateFormat;
  shortDateFormat_ = FormatSettings::global().shortDateFormat();
  path1_ = dm.AdsConnection1.ConnectPath;
  connected1_ = dm.AdsConnection1.IsConnected();
  paraOpen_ = dm.AdsTablePara.Active();
  path2_ = dm.AdsConnection2.ConnectPath;
  connected2_ = dm.AdsConnection2.IsConnected();
}

HostContextKeeper::~HostContextKeeper() {
  try {
    Restore();
  } catch (const std::exception& e) {
    dialogs::showMessage(QString::fromUtf8(e.what()) + QStringLiteral(" PATH ") + path1_, dialogs::Icon::Error);
  }
}

void HostContextKeeper::Restore() {
  // The words first: the host's user and period are back even if its database is not.
  dm_.HostContext = words_;
  dm_.PayYearText = payYearText_;
  dm_.EngineDateFormat = engineDateFormat_;
  FormatSettings::global().setShortDateFormat(shortDateFormat_);

  dm_.adstblMCOMPANY.Close();
  dm_.AdsConnection2.disconnect();
  dm_.AdsConnection2.ConnectPath = path2_;
  dm_.AdsTablePara.Close();
  dm_.AdsConnection1.disconnect();
  dm_.AdsConnection1.ConnectPath = path1_;
  if (connected1_) dm_.AdsConnection1.connect();
  if (paraOpen_) dm_.AdsTablePara.Open();
  if (connected2_) dm_.AdsConnection2.connect();
}

}  // namespace vh
