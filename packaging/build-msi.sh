#!/usr/bin/env bash
# Builds the Windows installer from its WiX source with wixl, then adds what
# wixl has no element for: the installation folder at the end of the system
# PATH (Environment table: "=-*PATH" sets the system variable at install and
# takes the entry out at uninstall; "[~];" keeps the value it had before), and
# the two actions that write and remove it.
#   build-msi.sh WXS MSI
set -euo pipefail

wxs=$1 msi=$2

wixl -a x86 -o "$msi" "$wxs"
# The back quotes are SQL's, not the shell's.
# shellcheck disable=SC2016
msibuild "$msi" \
  -q 'CREATE TABLE `Environment` (`Environment` CHAR(72) NOT NULL, `Name` CHAR(255) NOT NULL LOCALIZABLE, `Value` CHAR(255) LOCALIZABLE, `Component_` CHAR(72) NOT NULL PRIMARY KEY `Environment`)' \
  -q "INSERT INTO \`Environment\` (\`Environment\`, \`Name\`, \`Value\`, \`Component_\`) VALUES ('SystemPathEntry', '=-*PATH', '[~];[INSTALLDIR]', 'SystemPath')" \
  -q "INSERT INTO \`InstallExecuteSequence\` (\`Action\`, \`Sequence\`) VALUES ('RemoveEnvironmentStrings', 3300)" \
  -q "INSERT INTO \`InstallExecuteSequence\` (\`Action\`, \`Sequence\`) VALUES ('WriteEnvironmentStrings', 5200)"
