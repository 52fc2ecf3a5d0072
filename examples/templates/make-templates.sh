#!/usr/bin/env bash
# Saves the leave export template's flat source (examples/sources) as XLSX with LibreOffice Calc.
set -euo pipefail
cd "$(dirname "$0")"
soffice --headless --convert-to xlsx --outdir . ../sources/RZ_LEAVE_TEMPLATE.fods >/dev/null
mv RZ_LEAVE_TEMPLATE.xlsx RZ_LEAVE_TEMPLATE.XLSX
