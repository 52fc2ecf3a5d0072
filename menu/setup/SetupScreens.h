// How the main menu opens the setup screens: each one modal on the first data module's
// connection, released when its loop ends (also through an exception).
#pragma once

#include <QString>

class QWidget;

namespace vh::setup {

// "Parameter Setup": the import switches.
int openParameterSetup(QWidget* parent);
// "Code Mapping Setup".
int openCodeMappingSetup(QWidget* parent);
// "Field Template Setup" (kind "IMPORT") and "Field Template Setup - Export" (kind "EXPORT"
// with the layout "RZ" or "QUENBY").
int openTemplateSetup(QWidget* parent, const QString& templateKind, const QString& exportLayout = QStringLiteral("RZ"));
// "Reindex Tables": the reindex of the connected database, then "- reindex completed -"; a
// failure is shown instead. Returns 0 when it completed.
int openReindexTables(QWidget* parent);

}  // namespace vh::setup
