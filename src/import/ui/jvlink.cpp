/*
 * Sets up the JV import form, giving newer controls their parent window before the shared
 * initialise() runs.
 */
#include "import/ui/jvlink.h"

namespace mirvek {

TfrmJVLink::TfrmJVLink(DataLinkFormEnvironment env, QWidget *parent)
    : DataLinkImportForm(DataLinkFamily::JV, std::move(env), parent)
{
    setObjectName(QStringLiteral("frmJVLink"));
    if (control().version() >= QLatin1String("0200"))
        control().setParentWindow(applicationWindow());
    initialise();
}

} // namespace mirvek
