/*
 * Asks the project interface for its options on each call, so no setting is cached here.
 */
#include "app/projectsettings.h"

#include "content/projectinterface.h"
#include "props/propertytrustee.h"

QVariant ProjectSetting(const QString &name)
{
    TPropertyTrustee *options = ProjectInterface().Options();
    QVariant value;
    if (!options || !options->GetValue(name, value))
        return {};
    return value;
}
