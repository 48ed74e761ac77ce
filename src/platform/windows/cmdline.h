#pragma once
// The command line's parameters by position, as the platform counts them: the process gets
// its arguments already split, and each one is one parameter, as if it had been quoted.
// Double quotes are dropped; an argument that then comes out empty gives no parameter, and
// the ones behind it move forward. ParamStr(0) is the program itself.

#include <QByteArray>
#include <QString>

// Takes the parameters from the process's arguments; call once at start-up (again in tests).
void InitCommandLine(int argc, char** argv);

int ParamCount();
// Empty for a position beyond ParamCount().
QString ParamStr(int index);
// The parameter's bytes as the process received them (less the double quotes), for values that
// must reach their use unchanged (a server location); ParamStr is their text.
QByteArray ParamBytes(int index);

// Overwrites, in place and with zero bytes, the argument that parameter index came from, so a
// password given on the command line no longer shows in the process listing. ParamStr keeps
// the value. Returns false when there is no such parameter.
bool BlankParamArgument(int index);
