// The leave export: three passes over the leave days and the leavers into the template's two
// worksheets, the template and its fields checked before anything is written.
#include "menu/export/LeaveExport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <new>
#include <optional>

#include "core/CoreErrors.h"
#include "core/DateText.h"
#include "core/FormatSettings.h"
#include "core/ProgBar.h"
#include "core/StringRoutines.h"
#include "menu/export/ExportTemplate.h"
#include "menu/export/LeaverBalance.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/files/SafeFiles.h"
#include "platform/files/WorkFolder.h"
#include "platform/workbook/Workbook.h"
#include "platform/workbook/WorkbookConversion.h"
#include "platform/workbook/XlsxTemplateWriter.h"

namespace vh::menu {

ExportProgress ExportProgress::Window() { return {ShowProgressWithCancel, StepProgress, CloseProgress, LastProgressStep}; }

namespace {

// What became of the file named for the export when none was written: an earlier export stays
// as it was, and where there was none there still is none.
QString NoFileWritten(const QString& target) {
  if (files::KindOf(target) == files::Kind::Missing)
    return QStringLiteral("No file was written, and there is no file ") + target + u'.';
  return QStringLiteral("No file was written; ") + target + QStringLiteral(" is as it was.");
}

const int kFirstDataRow = 4;
const QString kAnnual = QStringLiteral("ANNU");

// The names the value table fills; every other name is a field of the pass's query, as is DATE.
const QSet<QString> kValueNames = {QStringLiteral("DAY"),        QStringLiteral("START_DATE"), QStringLiteral("END_DATE"),
                                   QStringLiteral("FIXED"),      QStringLiteral("UNIT_VALUES"), QStringLiteral("DATA_FORMAT"),
                                   QStringLiteral("WAGE_TYPE")};

const QStringList kLeaverFields = {QStringLiteral("EMPCODE"), QStringLiteral("TERMINATION_DATE"), QStringLiteral("COMPANY_CODE"),
                                   QStringLiteral("HIRED_DATE")};

QString rowLabel(const ExportTemplateRow& r) {
  return QStringLiteral("The export template row %1 No. %2").arg(r.Section).arg(r.No);
}

// A template row whose field the pass's query lacks, or whose column is not a worksheet column,
// is refused before anything is written.
void CheckSection(const std::vector<ExportTemplateRow>& rows, const QStringList& fields, const QString& pass) {
  QSet<QString> have;
  for (const QString& f : fields) have.insert(f.toUpper());
  for (const ExportTemplateRow& r : rows) {
    if (workbook::ColumnIndex(r.Column.toUpper()) < 0)
      throw ExportError(rowLabel(r) + QStringLiteral(" names the column \"") + r.Column +
                        QStringLiteral("\", which is not a worksheet column; nothing was exported."));
    const bool fromQuery = r.FieldName == QLatin1String("DATE") || !kValueNames.contains(r.FieldName);
    if (fromQuery && !have.contains(r.FieldName.trimmed().toUpper()))
      throw ExportError(rowLabel(r) + QStringLiteral(" names the field \"") + r.FieldName + QStringLiteral("\", which ") + pass +
                        QStringLiteral(" does not have (its fields: ") + fields.join(QStringLiteral(", ")) +
                        QStringLiteral("); nothing was exported."));
  }
}

enum class Format { Excel97, Xlsx, Other };

Format FormatOfContent(const QString& file) {
  QFile f(file);
  if (!f.open(QIODevice::ReadOnly)) return Format::Other;
  const QByteArray head = f.read(8);
  if (head.startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1")) return Format::Excel97;
  if (head.startsWith("PK\x03\x04")) return Format::Xlsx;
  return Format::Other;
}

// The template named by the setting, copied as a regular file (a link there is the setting's
// keeper's choice and is followed; a FIFO or a folder is refused at once, never waited on).
void CopyTemplate(const QString& templateFile, const QString& copy) {
  QFile in;
  QString error;
  if (!files::OpenSettingFileForReading(in, templateFile, &error))
    throw ExportError(QStringLiteral("The template workbook of the setting INTERFAC/EXCELFILE cannot be read (") + error +
                      QStringLiteral("); nothing was exported."));
  QFile out(copy);
  if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly))
    throw ExportError(QStringLiteral("The template workbook cannot be copied into a temporary folder (") + out.errorString() +
                      QStringLiteral("); nothing was exported."));
  char buffer[65536];
  for (;;) {
    const qint64 n = in.read(buffer, sizeof buffer);
    if (n < 0)
      throw ExportError(QStringLiteral("The template workbook ") + templateFile + QStringLiteral(" cannot be read (") + in.errorString() +
                        QStringLiteral("); nothing was exported."));
    if (n == 0) break;
    if (out.write(buffer, n) != n)
      throw ExportError(QStringLiteral("The template workbook cannot be copied into a temporary folder (") + out.errorString() +
                        QStringLiteral("); nothing was exported."));
  }
  if (!out.flush())
    throw ExportError(QStringLiteral("The template workbook cannot be copied into a temporary folder (") + out.errorString() +
                      QStringLiteral("); nothing was exported."));
}

QString workFolder(const files::WorkFolder& work, const QString& name) {
  const QString path = work.filePath(name);
  QDir().mkpath(path);
  return path;
}

// The finished workbook goes beside the target under a new name of its own and replaces the
// target by a rename, which never writes through a link; a link or anything but a regular file
// that has come to the target's name meanwhile is refused. The file takes the user's umask. It is
// copied a piece at a time, with a step of the work between pieces, and the work steps while the
// disk syncs it, so that the screens stay responsive however large it is and however slow the
// disk; a cancel heard meanwhile leaves the target. The work is asked last once the file is
// written out and synced, just before the rename: false (the target left as it was) when it was
// cancelled until then.
bool PutInPlace(const QString& finished, const QString& target, const ExportProgress& progress) {
  QFile in(finished);
  if (!in.open(QIODevice::ReadOnly))
    throw ExportError(QStringLiteral("The filled workbook cannot be read back (") + in.errorString() + QStringLiteral("); nothing was exported."));
  files::ReplacingFile out(target, files::UserFileMode());
  auto fail = [&](const QString& why) {
    throw ExportError(QStringLiteral("The export file ") + target + QStringLiteral(" cannot be written (") + why +
                      QStringLiteral("); nothing was exported."));
  };
  if (!out.open()) fail(out.error());
  const auto step = [&] { return !progress.Step || progress.Step(); };
  QByteArray piece(1 << 20, Qt::Uninitialized);
  for (;;) {
    const qint64 n = in.read(piece.data(), piece.size());
    if (n < 0)
      throw ExportError(QStringLiteral("The filled workbook cannot be read back (") + in.errorString() +
                        QStringLiteral("); nothing was exported."));
    if (n == 0) break;
    if (out.device()->write(piece.constData(), n) != n) fail(out.device()->errorString());
    if (!step()) return false;
  }
  if (!out.finish([&] { step(); })) fail(out.error());
  if (!progress.AskLast()) return false;
  if (!out.commit()) fail(out.error());
  return true;
}

// The window through the whole export: each phase shows it anew, with its own range (the screen
// holds the window, so one window stands from the start to the end), and it closes at the end.
struct ProgressGuard {
  ExportProgress& p;
  bool shown = false;
  void show(int max) {
    if (shown && p.Close) p.Close();
    if (p.Show) p.Show(max, kExportInProgress);
    shown = true;
  }
  bool step() { return !p.Step || p.Step(); }
  void close() {
    if (shown && p.Close) p.Close();
    shown = false;
  }
  ~ProgressGuard() { close(); }
};

// One pass's writing: the row being written and what its cells are made of.
struct RowWriter {
  workbook::XlsxTemplateWriter& book;
  int sheet = 0;
  int row = kFirstDataRow;
  db::Dataset* query = nullptr;
  const CodeMapRow* map = nullptr;
  vh::Currency day;
  QDate rowStart, rowEnd;

  QString dateText(const QDate& d, const QString& format) const { return format.isEmpty() ? DateToStr(d) : FormatDateText(d, format); }

  QString ColumnValue(const ExportTemplateRow& t) const {
    const QString& name = t.FieldName;
    if (name == QLatin1String("DAY")) return workbook::NumberText(day.toDouble());
    if (name == QLatin1String("DATE")) return dateText(query->FieldByName(name).AsDate(), t.Format);
    if (name == QLatin1String("START_DATE")) return dateText(rowStart, t.Format);
    if (name == QLatin1String("END_DATE")) return dateText(rowEnd, t.Format);
    if (name == QLatin1String("FIXED")) return t.Value;
    if (name == QLatin1String("UNIT_VALUES")) return map->UNIT_VALUES;
    if (name == QLatin1String("DATA_FORMAT")) return map->DATA_FORMAT;
    if (name == QLatin1String("WAGE_TYPE")) return day.raw() >= 0 ? map->WAGE_CODE : map->WAGE_CODE_2;
    return FieldText(query->FieldByName(name));
  }

  void WriteSheetRow(const std::vector<ExportTemplateRow>& rows) {
    for (const ExportTemplateRow& t : rows) {
      const int column = workbook::ColumnIndex(t.Column.toUpper());
      const QString value = ColumnValue(t);
      if (t.Type == QLatin1String("N")) {
        double number = 0;
        if (!TryStrToFloat(value, number))
          throw ExportError(rowLabel(t) + QStringLiteral(" is a number column, but its value \"") + value + QStringLiteral("\" for cell ") +
                            t.Column.toUpper() + QString::number(row) + QStringLiteral(" is not a number; nothing was exported."));
        book.setNumber(sheet, row, column, number);
      } else {
        book.setText(sheet, row, column, value);
      }
    }
    ++row;
  }
};

QString ParameterOf(db::Connection& c, const QString& key) {
  db::Table para(&c, QStringLiteral("GLPARA"));
  para.setIndexFieldNames(QStringLiteral("CODE;KEY"));
  para.Open();
  return para.FindKey({QStringLiteral("INTERFAC"), key}) ? para.FieldByName(QStringLiteral("PARAMETER")).AsString() : QString();
}

}  // namespace

QString LeaveExportTemplate(db::Connection& connection) { return ParameterOf(connection, QStringLiteral("EXCELFILE")); }

LeaveExport::LeaveExport(db::Connection& connection, ExportProgress progress) : c_(connection), progress_(std::move(progress)) {}

ExportResult LeaveExport::ExportLeaveWorkbook(const LeaveExportRequest& request) {
  RowsWritten[0] = RowsWritten[1] = 0;
  if (request.EndDate < request.StartDate) {
    dialogs::showMessage(QStringLiteral("Invalid Date range!"), dialogs::Icon::Error);
    return ExportResult::Failed;
  }
  YearText = QString::number(request.PayYear);
  MonthText = QString::number(request.PayMonth).rightJustified(2, u'0');
  const QString target = request.FileName.trimmed();
  const auto cancelledRun = [&] {
    RowsWritten[0] = RowsWritten[1] = 0;
    dialogs::showMessage(QStringLiteral("Export cancelled! ") + NoFileWritten(target), dialogs::Icon::Warning);
    return ExportResult::Cancelled;
  };
  // A workbook error names the file it read or wrote: the user's, never the work copy.
  QString workPath, copy;
  auto userFacing = [&](QString message) {
    if (workPath.isEmpty()) return message;
    message.replace(copy, TemplateFile);
    return message.replace(QRegularExpression(QRegularExpression::escape(workPath) + QStringLiteral("/\\S*")), target);
  };
  try {
    CheckExportTarget(target);
    RemoveDeadExportWork(target);
    const QString filter = CheckedHostFilter(request.EmpFilter);
    TemplateFile = LeaveExportTemplate(c_);
    if (TemplateFile.trimmed().isEmpty())
      throw ExportError(QStringLiteral("No template workbook is set: give its path in the setting INTERFAC/EXCELFILE (table GLPARA). "
                                       "Nothing was exported."));
    bool ok = false;
    StartPos = ParameterOf(c_, QStringLiteral("STARTPOS")).trimmed().toInt(&ok);
    if (!ok) StartPos = kFirstDataRow;

    const auto rz1 = ReadExportSection(c_, QStringLiteral("RZ1"));
    const auto rz2 = ReadExportSection(c_, QStringLiteral("RZ2"));
    const CodeMap map = ReadCodeMap(c_);
    const auto annual = map.find(kAnnual);
    const bool leaversOnFirstSheet = annual != map.end() && annual->second.WORKSHEET == 0;

    // The window is up before the first query, and the queries pause to let it repaint and to
    // hear its Cancel: on a large database they take seconds.
    ProgressGuard progress{progress_};
    progress.show(0);
    if (!progress.step()) {
      progress.close();
      return cancelledRun();
    }
    std::optional<db::StatementWatch> watch;
    if (progress_.Step) watch.emplace(c_, [&] { return progress.step(); });
    db::Query days(&c_);
    days.SQL = QStringList{QStringLiteral("SELECT LEAV_TRX.*,EMPLOYEE.COMPANY_CODE,EMPLOYEE.HIRED_DATE FROM LEAV_TRX,employee WHERE "
                                          "[DATE]>=:DATE1 AND [DATE]<=:DATE2 AND APPROVED='Y' "),
                           QStringLiteral("and EMPLOYEE.EMP_NO=LEAV_TRX.EMPCODE "), filter,
                           QStringLiteral("and EMPLOYEE.EMP_NO=LEAV_TRX.EMPCODE "), QStringLiteral("ORDER BY EMPCODE,[DATE] ")};
    days.ParamByName(QStringLiteral("DATE1"), request.StartDate);
    days.ParamByName(QStringLiteral("DATE2"), request.EndDate);
    days.Open();
    db::Query leavers(&c_);
    leavers.SQL = QStringList{QStringLiteral("SELECT EMP_NO AS EMPCODE,TERMINATION_DATE,EMPLOYEE.COMPANY_CODE,EMPLOYEE.HIRED_DATE FROM "
                                             "employee WHERE [TERMINATION_DATE]>=:DATE1 AND [TERMINATION_DATE]<=:DATE2 "),
                              filter, QStringLiteral("ORDER BY EMP_NO ")};
    leavers.ParamByName(QStringLiteral("DATE1"), request.StartDate);
    leavers.ParamByName(QStringLiteral("DATE2"), request.EndDate);
    leavers.Open();
    watch.reset();
    // A cancel given while the last query ended is heard before anything is written.
    if (!progress.step()) {
      progress.close();
      return cancelledRun();
    }

    CheckSection(rz1, days.FieldNames(), QStringLiteral("the leave days' query"));
    if (leaversOnFirstSheet) CheckSection(rz1, kLeaverFields, QStringLiteral("the leavers' query"));
    CheckSection(rz2, days.FieldNames(), QStringLiteral("the leave days' query"));

    // The name decides the format, as it always has; a template of the other format is refused
    // rather than saved under a name that misstates it.
    const QString suffix = QFileInfo(target).suffix().toUpper();
    const bool excel97 = suffix == QLatin1String("XLS") || suffix == QLatin1String("XLM");
    const QString templatePath = QFileInfo(TemplateFile).canonicalFilePath();
    if (!templatePath.isEmpty() && templatePath == QFileInfo(target).canonicalFilePath())
      throw ExportError(QStringLiteral("The export file ") + target +
                        QStringLiteral(" is the template workbook itself; choose another name. Nothing was exported."));
    // The template is copied into a folder of this run's own, which no other user can plant a
    // link or a FIFO in; the workbook is filled and converted there. It goes when the export ends;
    // what an export killed before its end left is removed by the next (RemoveDeadExportWork).
    files::WorkFolder work;
    if (!work.isValid())
      throw ExportError(QStringLiteral("No temporary folder can be made for the export's work (") + work.errorString() +
                        QStringLiteral("); nothing was exported."));
    workPath = work.path();
    copy = work.filePath(QStringLiteral("template"));
    CopyTemplate(TemplateFile, copy);
    const Format content = FormatOfContent(copy);
    if (content != (excel97 ? Format::Excel97 : Format::Xlsx))
      throw ExportError(QStringLiteral("The template ") + TemplateFile + QStringLiteral(" is ") +
                        (content == Format::Excel97 ? QStringLiteral("an Excel 97 workbook")
                         : content == Format::Xlsx  ? QStringLiteral("an XLSX workbook")
                                                    : QStringLiteral("not a workbook")) +
                        QStringLiteral(", but the export file ") + target + QStringLiteral(" asks for ") +
                        (excel97 ? QStringLiteral("an Excel 97 workbook (.XLS)") : QStringLiteral("an XLSX workbook")) +
                        QStringLiteral("; nothing was exported."));
    // The office converter runs with the progress window shown: the screen stays responsive and
    // a cancel there stops the converter.
    const auto convert = [&](const QString& source, bool toXlsx, const QString& outDir) {
      progress.show(0);
      return workbook::ConvertWorkbook(source, toXlsx, outDir, workbook::kConverterDeadlineMs, [&] { return progress.step(); });
    };
    QString workbookFile = copy;
    if (excel97) workbookFile = convert(copy, true, workFolder(work, QStringLiteral("xlsx")));
    workbook::XlsxTemplateWriter book(workbookFile);
    // Made at the first leaver: it locates the leave setup, which says so when none covers the month.
    std::optional<LeaverBalances> balances;

    bool cancelled = false;
    RowWriter w{book, 0, kFirstDataRow, nullptr, nullptr, {}, {}, {}};
    w.query = &days;
    // First pass: the leave days of the first worksheet, annual leave left out.
    const int dayCount = days.RecordCount();
    if (dayCount > 0) progress.show(dayCount);
    for (days.First(); !days.Eof(); days.Next()) {
      if (!progress.step()) {
        cancelled = true;
        break;
      }
      const QString code = days.FieldByName(QStringLiteral("LEAVE_CODE")).AsString();
      if (code == kAnnual) continue;
      w.rowStart = w.rowEnd = days.FieldByName(QStringLiteral("DATE")).AsDate();
      const auto m = map.find(code);
      if (m == map.end() || m->second.WORKSHEET != w.sheet) continue;
      w.map = &m->second;
      w.day = days.FieldByName(QStringLiteral("DAY")).AsCurrency();
      w.WriteSheetRow(rz1);
    }
    // Second pass: the annual-leave balances of the leavers, after the days on the first worksheet.
    if (!cancelled && annual != map.end()) {
      w.query = &leavers;
      w.map = &annual->second;
      for (leavers.First(); !leavers.Eof(); leavers.Next()) {
        if (!balances) balances.emplace(c_, request.PayYear, request.PayMonth);
        w.day = balances->Balance(leavers.FieldByName(QStringLiteral("EMPCODE")).AsString());
        if (w.day.raw() == 0) continue;
        w.rowStart = w.rowEnd = leavers.FieldByName(QStringLiteral("TERMINATION_DATE")).AsDate();
        if (annual->second.WORKSHEET == w.sheet) w.WriteSheetRow(rz1);
      }
    }
    RowsWritten[0] = w.row - kFirstDataRow;
    // Third pass: the leave days of the second worksheet, annual leave included.
    if (!cancelled) {
      w.sheet = 1;
      w.row = kFirstDataRow;
      w.query = &days;
      if (dayCount > 0) progress.show(dayCount);
      for (days.First(); !days.Eof(); days.Next()) {
        if (!progress.step()) {
          cancelled = true;
          break;
        }
        const auto m = map.find(days.FieldByName(QStringLiteral("LEAVE_CODE")).AsString());
        if (m == map.end()) continue;
        w.rowStart = w.rowEnd = days.FieldByName(QStringLiteral("DATE")).AsDate();
        if (m->second.WORKSHEET != 1) continue;
        w.map = &m->second;
        w.day = days.FieldByName(QStringLiteral("DAY")).AsCurrency();
        w.WriteSheetRow(rz2);
      }
      RowsWritten[1] = w.row - kFirstDataRow;
    }
    if (cancelled) {
      progress.close();
      return cancelledRun();
    }
    // An export with no row would hand the receiving system an empty workbook in place of the
    // last one it was given.
    if (RowsWritten[0] + RowsWritten[1] == 0) {
      progress.close();
      dialogs::showMessage(QStringLiteral("Nothing to export: no approved leave day and no leaver's balance from %1 to %2 has a "
                                          "row in the export. ")
                                   .arg(DateToStr(request.StartDate), DateToStr(request.EndDate)) +
                               NoFileWritten(target),
                           dialogs::Icon::Information);
      return ExportResult::NothingToExport;
    }

    // The window stays up while the workbook is saved and written to the target's folder, and the
    // work steps all along: a cancel given until the file is put in place is heard, and leaves the
    // earlier file. The save has no count to show: the window shows that it is busy.
    progress.show(0);
    QString finished = work.filePath(QStringLiteral("filled.xlsx"));
    book.saveAs(finished, [&] { return progress.step(); });
    if (!progress.step()) {
      progress.close();
      return cancelledRun();
    }
    if (excel97) finished = convert(finished, false, workFolder(work, QStringLiteral("xls")));
    if (!PutInPlace(finished, target, progress_)) {
      progress.close();
      return cancelledRun();
    }
    progress.close();
  } catch (const workbook::ConversionCancelled&) {
    return cancelledRun();
  } catch (const workbook::SaveCancelled&) {
    return cancelledRun();
  } catch (const db::StatementStopped&) {
    return cancelledRun();
  } catch (const ExportError& e) {
    RowsWritten[0] = RowsWritten[1] = 0;
    dialogs::showMessage(e.message(), dialogs::Icon::Error);
    return ExportResult::Failed;
  } catch (const workbook::WorkbookError& e) {
    RowsWritten[0] = RowsWritten[1] = 0;
    dialogs::showMessage(userFacing(e.message()) + QStringLiteral("; nothing was exported."), dialogs::Icon::Error);
    return ExportResult::Failed;
  } catch (const db::DbError& e) {
    RowsWritten[0] = RowsWritten[1] = 0;
    dialogs::showMessage(e.message() + QStringLiteral("; nothing was exported."), dialogs::Icon::Error);
    return ExportResult::Failed;
  } catch (const CoreError& e) {
    RowsWritten[0] = RowsWritten[1] = 0;
    dialogs::showMessage(e.message() + QStringLiteral("; nothing was exported."), dialogs::Icon::Error);
    return ExportResult::Failed;
  } catch (const std::bad_alloc&) {
    // What ran out of memory has been freed by now; the message names the run, not the place.
    RowsWritten[0] = RowsWritten[1] = 0;
    dialogs::showMessage(QStringLiteral("Not enough memory for the leave export to ") + target + QStringLiteral("; nothing was exported."),
                         dialogs::Icon::Error);
    return ExportResult::Failed;
  }
  dialogs::showMessage(QStringLiteral("export completed!"));
  return ExportResult::Completed;
}

}  // namespace vh::menu
