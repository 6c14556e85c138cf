#!/bin/sh
# What wixl drops, set in the MSI it wrote, by msibuild beside it: the
# program's feature may not be left out (Absent="disallow":
# msidbFeatureAttributesUIDisallowAbsent, 16), and the same version built
# again keeps the features chosen (MigrateFeatures="yes":
# msidbUpgradeAttributesMigrateFeatures, 1, beside IncludeMinimum's 256).
# The attributes are part of an upgrade row's key, so the row is written
# again; one query a call, as msibuild takes them.
# Usage: finish_msi.sh MSIBUILD MSI VERSION NEXT_VERSION
set -e
msibuild=$1 msi=$2 version=$3 next_version=$4
"$msibuild" "$msi" -q "UPDATE \`Feature\` SET \`Attributes\` = 16 WHERE \`Feature\` = 'Program'"
"$msibuild" "$msi" -q "DELETE FROM \`Upgrade\` WHERE \`ActionProperty\` = 'SAME_VERSION_INSTALLED'"
"$msibuild" "$msi" -q "INSERT INTO \`Upgrade\` (\`UpgradeCode\`, \`VersionMin\`, \`VersionMax\`, \`Attributes\`, \`ActionProperty\`) VALUES ('{EE5A1006-2247-4378-9A7B-CCFF30F1B467}', '$version', '$next_version', 257, 'SAME_VERSION_INSTALLED')"
