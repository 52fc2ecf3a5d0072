// The category lists of the code-mapping and template screens.
#include "menu/setup/Categories.h"

namespace vh::setup {

const std::vector<grid::LookupItem>& MappingCategories() {
  // A function-local static, built once on the first call (thread-safe in C++11) and shared by
  // reference afterwards; each item pairs a caption with its stored code.
  static const std::vector<grid::LookupItem> list = {
      {"Branch Code", "BRH"},
      {"Benefit Scheme", "BEN"},
      {"Community Deduction Code", "RFD"},
      {"Category Code", "CAT"},
      {"Classification Code", "CLS"},
      {"Country of Birth", "CTY"},
      {"Citizen Code", "CTZ"},
      {"Company Code", "COM"},
      {"Currency Code", "CUR"},
      {"Cost Centre Code", "CST"},
      {"Department Code", "DEP"},
      {"Division Code", "DIV"},
      {"Gender Title", "SEX"},
      {"Gender", "GDR"},
      {"Hide Wage", "HDW"},
      {"Job Grade Code", "JOB"},
      {"Job Level Code", "LVL"},
      {"Leave Scheme Code", "LSC"},
      {"Location Code", "LOC"},
      {"Leave Code", "LEA"},
      {"Levy Scheme", "LVY"},
      {"Marital Status", "MAR"},
      {"National Code", "NAT"},
      {"Notice Period", "NPM"},
      {"Occupation Code", "OCU"},
      {"Payitem", "PAY"},
      {"Pay Type", "TYP"},
      {"Progression Code", "PRO"},
      {"Race Code", "RAC"},
      {"Relationship", "RE"},
      {"Section Code", "SEC"},
      {"Shift Worker Indicator", "SWI"},
      {"Tenure of Service", "TEN"},
      {"Termination Reason Code", "TER"},
      {"Unit Code", "UNI"},
      {"Semi-Monthly ", "SEM"},
      {"Religion Code", "REL"},
      {"Pay Group", "GRP"},
      {"Day Per week", "WEK"},
      {"Education Code", "EDU"},
      {"Allowance", "ALW"},
      {"Overtime", "OT"},
      {"Leave Approval Status", "APP"},
      {"Worker Type", "WKT"},
      {"Probation ", "PRM"},
      {"CommFund", "RFD"},
  };
  // The reference stays valid for the life of the program, so callers may keep it.
  return list;
}

const std::vector<grid::LookupItem>& TemplateCategories() {
  // Derived from the mapping list, keeping its order: "PAY" is dropped, and two template-only
  // codes are each inserted right after an anchor. For example, "Gender" GDR, "Hide Wage" HDW,
  // then "Institute Code" COU, then "Job Grade Code" JOB.
  static const std::vector<grid::LookupItem> list = [] {
    std::vector<grid::LookupItem> out;
    for (const grid::LookupItem& item : MappingCategories()) {
      if (item.value == u"PAY") continue;
      out.push_back(item);
      // Each insertion follows its anchor's push_back, so it lands directly after it; a missing
      // anchor would drop the insertion silently.
      if (item.value == u"HDW") out.push_back({QStringLiteral("Institute Code"), QStringLiteral("COU")});
      if (item.value == u"LVY") out.push_back({QStringLiteral("Major Code"), QStringLiteral("MAJ")});
    }
    return out;
  }();
  return list;
}

}  // namespace vh::setup
