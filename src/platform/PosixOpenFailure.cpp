// Finding why a POSIX port could not be opened: the system's answer to one more open, then the
// lock files and the other processes' descriptors (PosixPortUsers.hpp). The second open is
// non-blocking and closed at once; it takes no lock, so it never keeps the holder out.
#include "platform/OpenFailure.hpp"
#include "platform/OpenFailureCauses.hpp"
#include "platform/PortNames.hpp"
#include "platform/PosixPortUsers.hpp"
#include "platform/PosixUart.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <grp.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vetla::posix {

std::string programNameOf(long process)
{
    std::ifstream comm("/proc/" + std::to_string(process) + "/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

vetla::platform::OpenFailure findOpenFailure(
    const std::string& devicePath, int openError, std::span<const char* const> lockDirectories)
{
    using vetla::platform::OpenProblem;
    vetla::platform::OpenFailure failure;
    failure.port = devicePath;
    switch (openError) {
    case ENOENT:
    case ENOTDIR:
    case ENXIO:
    case ENODEV:
        failure.problem = OpenProblem::NoSuchPort;
        return failure;
    case ENOTTY: // opened, but no terminal: a file, /dev/null (which every shell holds open)
    case EISDIR:
        failure.problem = OpenProblem::NotASerialPort;
        return failure;
    case EACCES:
    case EPERM: {
        failure.problem = OpenProblem::PermissionDenied;
        struct stat device { };
        if (::stat(devicePath.c_str(), &device) == 0) {
            const group* owners = ::getgrgid(device.st_gid);
            failure.group = owners != nullptr ? owners->gr_name : std::to_string(device.st_gid);
        }
        return failure;
    }
    default:
        break;
    }
    if (const auto lock = lockFileOwner(devicePath, lockDirectories)) {
        failure.problem = OpenProblem::Locked;
        failure.process = lock->process;
        failure.program = programNameOf(lock->process);
        failure.lockFile = lock->lockFile;
        return failure;
    }
    if (const auto holder = processHoldingDevice(devicePath)) {
        failure.problem = OpenProblem::InUse;
        failure.process = *holder;
        failure.program = programNameOf(*holder);
        return failure;
    }
    if (openError == EBUSY) {
        failure.problem = OpenProblem::InUse; // exclusive, by someone /proc does not show us
        return failure;
    }
    if (openError != 0) {
        failure.detail = std::strerror(openError);
    }
    return failure;
}

} // namespace vetla::posix

namespace vetla::platform {

OpenFailure diagnoseOpenFailure(const std::string& portName)
{
    const std::string path = vetla::posix::devicePathOf(openedPortName(portName).c_str());
    const int probe = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    int openError = probe == -1 ? errno : 0;
    if (probe != -1 && ::isatty(probe) == 0) {
        openError = ENOTTY;
    } else if (probe != -1) {
        // Another Korvant holds its port with an flock, which a plain open does not notice.
        if (::flock(probe, LOCK_EX | LOCK_NB) != 0) {
            openError = EBUSY;
        }
        ::close(probe);
    }
    return vetla::posix::findOpenFailure(path, openError, vetla::posix::lockFileDirectories);
}

bool portPresent(const std::string& portName)
{
    struct stat device { };
    return ::stat(vetla::posix::devicePathOf(openedPortName(portName).c_str()).c_str(), &device) == 0;
}

} // namespace vetla::platform
