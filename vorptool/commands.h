// The subcommands, one file each.
#pragma once

namespace vorptool {

class Run;

int check(Run& r);
int stats(Run& r);
int ls(Run& r);
int get(Run& r);
int put(Run& r);
int del(Run& r);
int dump(Run& r);
int load(Run& r);
int compact(Run& r);
int du(Run& r);

}  // namespace vorptool
