// The family import: one FAMILY record per employee and member, from a family file's row or from
// one member group of an employee row, each written whole or not at all.
#include "import/kinds/FamilyImport.h"

#include <QDate>
#include <QSet>

#include <utility>
#include <vector>

#include "core/DateRoutines.h"
#include "import/kinds/EmployeeCompanions.h"
#include "import/rules/RowChecks.h"
#include "import/session/ImportSession.h"
#include "import/session/TemplateRows.h"

namespace vh {

namespace {

// The member as read from the template rows. Company code, birth date and citizenship text are
// columns of the file too; only the template copy writes them. Named lists the member columns the
// template has: a column it lacks keeps what the stored member holds.
struct FamilyMember {
  QString EmpNo;
  QString Name;
  QString IcNo;
  QString Relationship;  // mapped where the row has a category
  QString Citizenship;
  QString Sex;
  QString MarriageDate;  // prepared text ("-" read as "/")
  QSet<QString> Named;
};

QString preparedDate(const QString& text) { return QString(text).replace(u'-', u'/'); }

// Stores one column of the member; a value the column refuses fails the member with the field and
// the value named, so that its error row says what was wrong where.
template <typename Assign>
void storeColumn(const QString& field, const QString& value, Assign assign) {
  try {
    assign();
  } catch (const std::exception& e) {
    throw db::DbError(QString::fromUtf8(e.what()) + QStringLiteral(" FIELD : ") + field + QStringLiteral(" Value : ") + value);
  }
}

// Error rows raised while one member is read and written: they are written once the member's
// unit of work has ended, so a member rolled back still leaves its reasons in the error log.
struct HeldErrorRow {
  QString Msg, FileName;
  bool Force;
  QString Severity;
};

}  // namespace

bool IsFamilyKeyField(const QString& FieldName, const QString& KeyList) {
  return !FieldName.isEmpty() && KeyList.split(u';').contains(FieldName);
}

// A row of the family file: the employee number comes from its EMP_NO (or EMP_CODE) column.
void FamilyImporter::ImportFamilyRow(ImportPass Pass, const TemplateRows& Template) {
  ImportFamilyMember(Pass, Template, QString(), State.Files.Family, true);
}

// A member group of an employee row: the member belongs to the employee of that row, whatever the
// group's own columns hold; FileName is the employee file.
void FamilyImporter::ImportFamilyRow(ImportPass Pass, const TemplateRows& Template, const QString& EmpNo,
                                     const QString& FileName) {
  ImportFamilyMember(Pass, Template, EmpNo, FileName, false);
}

void FamilyImporter::ImportFamilyMember(ImportPass Pass, const TemplateRows& Template, const QString& OwnerEmpNo,
                                        const QString& FileName, bool CheckEmployee) {
  auto& RuleErrorSink = Session.RuleErrorSink;
  db::Table& AdsTableFamily = Session.AdsTableFamily;
  // Mapping errors carry the file name of the row and wait for the end of the member's unit.
  std::vector<HeldErrorRow> held;
  auto previousSink = RuleErrorSink;
  RuleErrorSink = [&](const QString& msg, const QString& fileName, bool force, const QString& severity) {
    held.push_back({msg, fileName, force, severity});
  };
  auto flush = [&] {
    RuleErrorSink = previousSink;
    for (const HeldErrorRow& e : held) {
      if (previousSink)
        previousSink(e.Msg, e.FileName, e.Force, e.Severity);
      else
        WriteErrorLog(e.Msg, e.FileName, e.Force, e.Severity);
    }
    held.clear();
  };

  try {
    if (!AdsTableFamily.Active()) AdsTableFamily.Open();
    FamilyMember m;
    if (!OwnerEmpNo.isEmpty()) m.EmpNo = OwnerEmpNo;
    // The employee number is needed by the mapping's error rows, whatever column order the file has.
    if (m.EmpNo.isEmpty())
      for (int i = 0; i < Template.count(); ++i)
        if (Template.at(i).FieldName == u"EMP_NO" || Template.at(i).FieldName == u"EMP_CODE") m.EmpNo = Template.at(i).Value;
    auto mapped = [&](const TemplateRow& row) {
      return row.Category.isEmpty() ? row.Value : MapFamilyCode(row, m.EmpNo, FileName);
    };
    for (int i = 0; i < Template.count(); ++i) {
      const TemplateRow& row = Template.at(i);
      const QString& f = row.FieldName;
      m.Named.insert(f);
      if (f == u"NAME") m.Name = row.Value;
      else if (f == u"IC_PASSPORT_NUM") m.IcNo = row.Value;
      else if (f == u"RELATIONSHIP") m.Relationship = mapped(row);
      else if (f == u"CITIZENSHIP") m.Citizenship = mapped(row);
      else if (f == u"SEX") m.Sex = mapped(row);
      else if (f == u"DATE_OF_MARRIAGE") m.MarriageDate = preparedDate(row.Value);
    }

    if (Pass != ImportPass::Import || (m.IcNo.isEmpty() && m.Name.isEmpty())) {
      flush();
      return;
    }
    // A member of an employee this database does not have would be written for nobody.
    if (CheckEmployee && !EmployeeExists(m.EmpNo)) {
      held.push_back({EmployeeNotExistedText(m.EmpNo), FileName, false, QStringLiteral("ERROR")});
      flush();
      return;
    }

    RowTransaction tx(*AdsTableFamily.connection());
    db::Table& family = AdsTableFamily;
    // A member is found by his identity number; members without one are told apart by name, so
    // that two children without numbers are two records.
    const bool found = m.IcNo.isEmpty()
                           ? family.Locate({QStringLiteral("EMP_CODE"), QStringLiteral("IC_PASSPORT_NUM"), QStringLiteral("NAME")},
                                           {m.EmpNo, QString(), m.Name})
                           : family.FindKey({m.EmpNo, m.IcNo});
    if (found) {
      family.Edit();
    } else {
      family.Append();
      family.FieldByName(QStringLiteral("EMP_CODE")).SetAsString(m.EmpNo);
      family.FieldByName(QStringLiteral("IC_PASSPORT_NUM")).SetAsString(m.IcNo);
    }
    for (const auto& [column, value] : {std::pair{QStringLiteral("NAME"), &m.Name},
                                        std::pair{QStringLiteral("RELATIONSHIP"), &m.Relationship},
                                        std::pair{QStringLiteral("CITIZENSHIP"), &m.Citizenship},
                                        std::pair{QStringLiteral("SEX"), &m.Sex},
                                        std::pair{QStringLiteral("DATE_OF_MARRIAGE"), &m.MarriageDate}})
      if (m.Named.contains(column) && family.HasField(column))
        storeColumn(column, *value, [&] { family.FieldByName(column).SetAsString(*value); });
    CopyFamilyTemplateValues(Template, family, m.EmpNo, QString::fromLatin1(kFamilyKeyList), FileName);
    family.Post();
    tx.commit();
  } catch (...) {
    if (AdsTableFamily.Active() && AdsTableFamily.State() != db::DatasetState::Browse) AdsTableFamily.Cancel();
    flush();
    throw;
  }
  flush();
}

// Every template value whose field is a column of Target, the key columns excepted: a date by the
// row's FORMAT, a code through the mapping, anything else as received. Date texts are read as the
// text reader prepares them ("-" as "/"), whichever reader filled the row.
void FamilyImporter::CopyFamilyTemplateValues(const TemplateRows& Template, db::Dataset& Target, const QString& EmpNo,
                                              const QString& KeyList, const QString& FileName) {
  for (int i = 0; i < Template.count(); ++i) {
    const TemplateRow& row = Template.at(i);
    if (!Target.HasField(row.FieldName) || IsFamilyKeyField(row.FieldName, KeyList)) continue;
    db::Field& column = Target.FieldByName(row.FieldName);
    storeColumn(row.FieldName, row.Value, [&] {
      if (!row.Format.isEmpty()) {
        const QDate date = TextToDateByFormat(row.Format, preparedDate(row.Value));
        if (date.isValid())
          column.SetAsDate(date);
        else
          column.Clear();
      } else if (!row.Category.isEmpty()) {
        column.SetAsString(MapFamilyCode(row, EmpNo, FileName));
      } else if (column.DataType() == db::FieldType::Date) {
        // Date texts read as the reader prepared them ("-" as "/"), by the rule of every date field.
        const QString text = preparedDate(row.Value).trimmed();
        QDate date;
        if (text.isEmpty())
          column.Clear();
        else if (IsImportDateText(text, &date))
          column.SetAsDate(date);
        else
          throw db::DbError(QStringLiteral("Invalid Date value"));
      } else {
        CheckNumberInRange(column, row.Value);
        column.SetAsString(row.Value);
      }
    });
  }
}

// The code mapping of one template row: by description when its MAPFIELD2 says so, else by code;
// an unmapped code is reported with the file name of the row.
QString FamilyImporter::MapFamilyCode(const TemplateRow& Row, const QString& EmpNo, const QString& FileName) {
  auto& RuleErrorSink = Session.RuleErrorSink;
  auto previousSink = RuleErrorSink;
  RuleErrorSink = [&](const QString& msg, const QString&, bool force, const QString& severity) {
    if (previousSink)
      previousSink(msg, FileName, force, severity);
    else
      WriteErrorLog(msg, FileName, force, severity);
  };
  struct Restore {
    ImportSession* screen;
    decltype(previousSink)* sink;
    ~Restore() { screen->RuleErrorSink = *sink; }
  } restore{&Session, &previousSink};
  return MapCode(EmpNo, Row.Category, Row.Value, QString(), Row.MapField2 == u"DESC" ? QStringLiteral("DESC") : QStringLiteral("CODE"));
}

}  // namespace vh
