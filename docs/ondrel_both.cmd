@echo off
rem Runs "prepare" or "remove" (the argument) with the tool of each package:
rem the 64-bit package puts ondrel_deploy.exe under the 64-bit Program Files,
rem the 32-bit one puts ondrel_deploy32.exe under Program Files (x86). Ends
rem with 0 only when both did, and otherwise with the more serious of the
rem two codes, in the order the note gives: 2, 6, 4, 3, 5, 1618, 1.
setlocal
set "tool64=%ProgramW6432%\Brassel\Ondrel v7\bin\ondrel_deploy.exe"
set "tool32=%ProgramFiles(x86)%\Brassel\Ondrel v7\bin\ondrel_deploy32.exe"
"%tool64%" %1
set code64=%errorlevel%
"%tool32%" %1
set code32=%errorlevel%
if "%code64%"=="2" exit /b 2
if "%code32%"=="2" exit /b 2
if "%code64%"=="6" exit /b 6
if "%code32%"=="6" exit /b 6
if "%code64%"=="4" exit /b 4
if "%code32%"=="4" exit /b 4
if "%code64%"=="3" exit /b 3
if "%code32%"=="3" exit /b 3
if "%code64%"=="5" exit /b 5
if "%code32%"=="5" exit /b 5
if "%code64%"=="1618" exit /b 1618
if "%code32%"=="1618" exit /b 1618
if "%code64%"=="1" exit /b 1
if "%code32%"=="1" exit /b 1
rem Both 0, or a code of neither tool (one that could not be started).
if not "%code64%"=="0" exit /b %code64%
exit /b %code32%
