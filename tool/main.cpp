// ostrak takes no arguments: everything it needs lies beside the executable.
#include "platform/ExecutableFolder.h"
#include "tool/BanRun.h"

int main() { return korvane::tool::RunOstrak(korvane::platform::ExecutableFolder()); }
