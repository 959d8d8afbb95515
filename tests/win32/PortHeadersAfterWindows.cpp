// Compiled syntax-only by scripts/windows-syntax-check.sh: the Windows headers first, then every
// port header, so a port name that a Windows header defines as a macro fails the check whatever
// order a source includes them in. The script also checks that no port header is missing here.
// The order is the point here.
// clang-format off
#include <winsock2.h>
#include <windows.h>
#include <wincrypt.h>
#include <winevt.h>
#include <shellapi.h>
// clang-format on

#include "platform/CertificateStore.h"
#include "platform/Console.h"
#include "platform/EventLog.h"
#include "platform/FileSystem.h"
#include "platform/GuardedFiles.h"
#include "platform/InstanceBlock.h"
#include "platform/NamedMutex.h"
#include "platform/Platform.h"
#include "platform/PortListeners.h"
#include "platform/ProcessTable.h"
#include "platform/Registry.h"
#include "platform/ServiceManager.h"
#include "platform/Sha256.h"
#include "platform/Shell.h"
#include "platform/SystemInfo.h"
#include "platform/Taskbar.h"
#include "platform/TcpClient.h"
#include "platform/Unavailable.h"
#include "platform/WindowActivator.h"
