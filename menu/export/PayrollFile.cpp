// The outbound payroll file. The receiving side reads it without quoting, so a value that holds
// one of its line's delimiters or a line break would split a record: such a run is refused.
#include "menu/export/PayrollFile.h"

#include <QHash>

#include <optional>
#include <vector>

#include "core/CoreErrors.h"
#include "core/DateText.h"
#include "core/FormatSettings.h"
#include "core/StringRoutines.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/files/SafeFiles.h"

namespace vh::menu {

namespace {

// What became of the file named for the download when none was written.
QString NoFileWritten(const QString& target) {
  if (files::KindOf(target) == files::Kind::Missing)
    return QStringLiteral("No file was written, and there is no file ") + target + u'.';
  return QStringLiteral("No file was written; ") + target + QStringLiteral(" is as it was.");
}

const char16_t kHigh[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
                            0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
                            0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

struct Sum {
  QString code;
  vh::Currency amount;
};


}  // namespace

QString AmountText(vh::Currency amount) {
  const qint64 raw = amount.raw();
  const qint64 cents = (raw < 0 ? -raw + 50 : raw + 50) / 100;
  return QStringLiteral("%1%2.%3").arg(raw < 0 && cents != 0 ? QStringLiteral("-") : QString()).arg(cents / 100).arg(cents % 100, 2, 10, QChar(u'0'));
}

bool EncodeWindows1252(const QString& text, QByteArray& out, qsizetype* badAt) {
  out.resize(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t u = text[i].unicode();
    int b = -1;
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
      b = u;
    } else {
      for (int k = 0; k < 32; ++k)
        if (kHigh[k] == u) b = 0x80 + k;
    }
    if (b < 0) {
      if (badAt) *badAt = i;
      return false;
    }
    out[i] = static_cast<char>(b);
  }
  return true;
}

PayrollFile::PayrollFile(db::Connection& connection, ExportProgress progress) : c_(connection), progress_(std::move(progress)) {}

ExportResult PayrollFile::ExportPayrollFile(const PayrollFileRequest& request) {
  EmployeesVisited = LinesWritten = 0;
  DetailSection = kDetailSection;
  LineEmpCode.clear();
  LineAmount = vh::Currency();
  FileName = ReplaceAllStr(request.FileName, QStringLiteral("\""), QString());
  bool progressShown = false;
  auto closeProgress = [&] {
    if (progressShown && progress_.Close) progress_.Close();
    progressShown = false;
  };
  auto cancelledRun = [&] {
    closeProgress();
    dialogs::showMessage(QStringLiteral("Download cancelled! ") + NoFileWritten(FileName), dialogs::Icon::Warning);
    return ExportResult::Cancelled;
  };
  // The lines go to a new file beside the target, which replaces the target by a rename only
  // when the target is a regular file or absent; the file takes the user's umask.
  files::ReplacingFile out(FileName, files::UserFileMode());
  try {
    CheckExportTarget(FileName);
    RemoveDeadExportWork(FileName);
    // The period and the month of the dates are one host word, the period the menu's caption shows.
    const int year = request.Period / 100, month = request.Period % 100;
    if (request.Period <= 0 || year < 1 || year > 9999 || month < 1 || month > 12)
      throw ExportError(QStringLiteral("The payroll period %1 is not a period (YYYYMM); nothing was exported.").arg(request.Period));
    RowStartDate = QDate(year, month, 1);
    RowEndDate = QDate(year, month, RowStartDate.daysInMonth());
    const QString period = QString::number(request.Period);
    const QString filter = CheckedHostFilter(request.EmpFilter);

    const CodeMap map = ReadCodeMap(c_);
    const CodeMapRow noRow;
    const CodeMapRow* current = map.empty() ? &noRow : &map.begin()->second;
    const auto head1 = ReadExportSection(c_, QStringLiteral("QUENBYH1"));
    const auto head2 = ReadExportSection(c_, QStringLiteral("QUENBYH2"));
    const auto detail = ReadExportSection(c_, DetailSection);

    // The window is up before the sums and the employees are read, and the queries pause to let
    // it repaint and to hear its Cancel: on a large payroll history they take seconds.
    if (progress_.Show) progress_.Show(0, kExportInProgress);
    progressShown = true;
    if (progress_.Step && !progress_.Step()) return cancelledRun();
    std::optional<db::StatementWatch> watch;
    if (progress_.Step) watch.emplace(c_, [&] { return progress_.Step(); });

    // The sums of the period, by employee and code in code order; lines of an amount of 0 are
    // left out before summing, so codes whose lines cancel out still give a line of 0.00.
    QHash<QString, std::vector<Sum>> sums;
    {
      db::Query q(&c_);
      q.SQL = QStringList{QStringLiteral("SELECT EMPCODE,ALLW_DED_CODE,SUM(AMOUNT) AS AMOUNT FROM P_DTRXAW WHERE PERIOD=:PERIOD "),
                          QStringLiteral("AND AMOUNT<>0 "), QStringLiteral("group BY EMPCODE,ALLW_DED_CODE ORDER BY EMPCODE,ALLW_DED_CODE")};
      q.ParamByName(QStringLiteral("PERIOD"), period);
      q.Open();
      db::Field& emp = q.FieldByName(QStringLiteral("EMPCODE"));
      db::Field& code = q.FieldByName(QStringLiteral("ALLW_DED_CODE"));
      db::Field& amount = q.FieldByName(QStringLiteral("AMOUNT"));
      for (q.First(); !q.Eof(); q.Next()) sums[emp.AsString()].push_back({code.AsString(), amount.AsCurrency()});
    }
    db::Query employees(&c_);
    employees.SQL = QStringList{QStringLiteral("SELECT DISTINCT EMPCODE FROM P_HTRX,EMPLOYEE WHERE P_HTRX.PERIOD=:PERIOD "),
                                QStringLiteral("and EMPLOYEE.EMP_NO=P_HTRX.EMPCODE "), filter, QStringLiteral("ORDER BY EMPCODE ")};
    employees.ParamByName(QStringLiteral("PERIOD"), period);
    employees.Open();
    watch.reset();

    // The employees are the loop's range: a new phase of the same window.
    if (progress_.Close) progress_.Close();
    if (progress_.Show) progress_.Show(employees.RecordCount(), kExportInProgress);
    if (!out.open())
      throw ExportError(QStringLiteral("The file ") + FileName + QStringLiteral(" cannot be created (") + out.error() +
                        QStringLiteral("); nothing was exported."));

    auto WriteSection = [&](const std::vector<ExportTemplateRow>& rows, const QString& section) {
      QString line;
      for (const ExportTemplateRow& t : rows) {
        const QString& name = t.FieldName;
        QString value;
        bool fromData = false;
        if (name == QLatin1String("FIX")) value = t.Value;
        else if (name == QLatin1String("STDATE")) value = FormatDateText(RowStartDate, t.Format);
        else if (name == QLatin1String("EDDATE")) value = FormatDateText(RowEndDate, t.Format);
        else if (name == QLatin1String("EMPCODE")) value = LineEmpCode, fromData = true;
        else if (name == QLatin1String("AMOUNT")) value = AmountText(LineAmount);
        else if (name == QLatin1String("FREQ")) value = current->UNIT_VALUES, fromData = true;
        else if (name == QLatin1String("CODE")) value = current->PSCODE, fromData = true;
        auto refuse = [&](const QString& why) {
          throw ExportError(QStringLiteral("The %1 \"%2\" of the line %3 (employee \"%4\", payroll code \"%5\") %6, which would split the "
                                           "record; nothing was exported.")
                                .arg(name, value, section, LineEmpCode, current->QZCODE, why));
        };
        if (value.contains(u'\r') || value.contains(u'\n')) refuse(QStringLiteral("holds a line break"));
        if (fromData)
          for (const ExportTemplateRow& other : rows)
            if (!other.Delimiter.isEmpty() && value.contains(other.Delimiter))
              refuse(QStringLiteral("holds the delimiter \"") + other.Delimiter + u'"');
        line += value;
        line += t.Delimiter;
      }
      line += QStringLiteral("\r\n");
      QByteArray bytes;
      qsizetype bad = 0;
      if (!EncodeWindows1252(line, bytes, &bad))
        throw ExportError(QStringLiteral("The line %1 of employee \"%2\" holds the character \"%3\", which the file's code page "
                                         "(Windows-1252) cannot hold; nothing was exported.")
                              .arg(section, LineEmpCode, QString(line[bad])));
      if (out.device()->write(bytes) != bytes.size())
        throw ExportError(QStringLiteral("The file ") + FileName + QStringLiteral(" cannot be written: ") + out.device()->errorString() +
                          QStringLiteral("; nothing was exported."));
    };

    WriteSection(head1, QStringLiteral("QUENBYH1"));
    WriteSection(head2, QStringLiteral("QUENBYH2"));
    bool cancelled = false;
    db::Field& empCode = employees.FieldByName(QStringLiteral("EMPCODE"));
    for (employees.First(); !employees.Eof(); employees.Next()) {
      if (progress_.Step && !progress_.Step()) {
        cancelled = true;
        break;
      }
      ++EmployeesVisited;
      // WriteEmployeeLines: the employee's mapped codes, one line each.
      LineEmpCode = empCode.AsString();
      const auto it = sums.constFind(LineEmpCode);
      if (it == sums.constEnd()) continue;
      for (const Sum& s : it.value()) {
        const auto m = map.find(s.code);  // IsMappedCode: the map row found is the current one
        if (m == map.end()) continue;
        current = &m->second;
        LineAmount = s.amount;
        WriteSection(detail, DetailSection);
        ++LinesWritten;
      }
    }
    if (cancelled) return cancelledRun();
    // The window stays up while the file is written out and synced, the work stepping all along: a
    // cancel given until it is put in place is heard, and leaves the earlier file; once it is in
    // place the work is done.
    const auto cannotWrite = [&] {
      return ExportError(QStringLiteral("The file ") + FileName + QStringLiteral(" cannot be written (") + out.error() +
                         QStringLiteral("); nothing was exported."));
    };
    if (!out.finish([&] {
          if (progress_.Step) progress_.Step();
        }))
      throw cannotWrite();
    if (!progress_.AskLast()) return cancelledRun();
    if (!out.commit()) throw cannotWrite();
    closeProgress();
  } catch (const ExportError& e) {
    closeProgress();
    dialogs::showMessage(e.message(), dialogs::Icon::Error);
    return ExportResult::Failed;
  } catch (const db::StatementStopped&) {
    return cancelledRun();
  } catch (const db::DbError& e) {
    closeProgress();
    dialogs::showMessage(e.message() + QStringLiteral("; nothing was exported."), dialogs::Icon::Error);
    return ExportResult::Failed;
  } catch (const CoreError& e) {
    closeProgress();
    dialogs::showMessage(e.message() + QStringLiteral("; nothing was exported."), dialogs::Icon::Error);
    return ExportResult::Failed;
  }
  dialogs::showMessage(QStringLiteral("Download completed!  Records count: %1 employees, %2 detail lines").arg(EmployeesVisited).arg(LinesWritten));
  return ExportResult::Completed;
}

}  // namespace vh::menu
