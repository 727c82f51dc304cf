// Nodes that are no plain files, made where a program expects one of its files.
#pragma once

#include <cerrno>
#include <cstring>
#include <string>

#include <sys/stat.h>
#include <sys/sysmacros.h>

enum class FileNode { Fifo, Device, Directory };

inline const char* FileNodeName(FileNode n)
{
    return n == FileNode::Fifo ? "a FIFO" : n == FileNode::Device ? "a character device" : "a directory";
}

// Makes the node at path; empty, or why it could not be made. The device is a copy of
// /dev/full: reading it never ends, and it takes no write.
inline std::string MakeFileNode(FileNode n, const std::string& path)
{
    int made = -1;
    switch (n) {
    case FileNode::Fifo: made = mkfifo(path.c_str(), 0600); break;
    case FileNode::Device: made = mknod(path.c_str(), S_IFCHR | 0600, makedev(1, 7)); break;
    case FileNode::Directory: made = mkdir(path.c_str(), 0700); break;
    }
    return made == 0 ? "" : std::string("cannot make ") + FileNodeName(n) + ": " + std::strerror(errno);
}
