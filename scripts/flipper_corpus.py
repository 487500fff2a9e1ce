"""The Flipper-IRDB corpus beside the repository, for the scripts that measure on it."""
import os
import tarfile

CORPUS_NAME = os.path.join("shared", "corpora", "flipper-irdb-half.tar.xz")


def find_corpus(root):
    """The first CORPUS_NAME in `root` or a folder above it; None when there is none."""
    folder = root
    while True:
        candidate = os.path.join(folder, CORPUS_NAME)
        if os.path.exists(candidate):
            return candidate
        parent = os.path.dirname(folder)
        if parent == folder:
            return None
        folder = parent


def unpack(corpus, into):
    """Extracts only regular files and folders that stay inside `into`."""
    with tarfile.open(corpus, "r:xz") as archive:
        members = []
        base = os.path.realpath(into)
        for member in archive.getmembers():
            target = os.path.realpath(os.path.join(into, member.name))
            if (member.isfile() or member.isdir()) and os.path.commonpath([base, target]) == base:
                members.append(member)
        archive.extractall(into, members=members)
