@echo off
rem Quorvantel 2 - demo build script.
rem
rem This script stands in for the recompilation's own build script in the demo
rem distribution. It compiles nothing: it walks through the progress lines that the
rem launcher shows, installs the demo game (launcher\demo\qv2demo.exe) as qv2.exe and
rem records the distribution's version in qv2.ver. A real distribution ships the
rem recompilation's own script in its place.
rem
rem   run.bat "<folder of the chosen track file>"
rem
rem The launcher sets:
rem   QV2_SKIP_EXTRACT=1  the disc files already lie in the folder disc beside the launcher
rem   QV2_BUILD_ONLY=1    build run: build and end; absent: play run, start the game
rem Switches for trying the launcher's failure paths:
rem   QV2_DEMO_FAIL=plain      the build fails, exit code 1
rem   QV2_DEMO_FAIL=toolchain  the toolchain download fails ("[toolchain] ERRO"), exit code 1
rem   QV2_DEMO_FAIL=noexe      exit code 0, but no qv2.exe is left
rem   QV2_DEMO_FAIL=badver     exit code 0, but qv2.ver does not match VERSION.txt
rem   QV2_DEMO_FAST=1          no pauses between the steps
rem   QV2_DEMO_STEP=<folder>   at each pause, wait for the file "go" in that folder and
rem                            take it away: a test lets the build on step by step
setlocal
for %%I in ("%~dp0..") do set "ROOT=%%~fI"
set "TRACK=%~1"

if "%QV2_BUILD_ONLY%"=="1" goto build_run

rem Play run: build first when the game is missing, then start it.
if exist "%ROOT%\qv2.exe" goto start_game
call :build
if errorlevel 1 goto play_failed
:start_game
echo Starting the demo game...
start "" "%ROOT%\qv2.exe"
exit /b 0

:play_failed
echo.
echo The demo build failed; the lines above say why.
pause
exit /b 1

:build_run
call :build
exit /b %errorlevel%

rem ---------------------------------------------------------------------------------
:build
echo Quorvantel 2 demo build: compiles nothing, stands in for the real build script.
echo Track folder: "%TRACK%"
echo Launcher folder: "%ROOT%"
echo Options: QV2_SKIP_EXTRACT=[%QV2_SKIP_EXTRACT%] QV2_BUILD_ONLY=[%QV2_BUILD_ONLY%]
if not "%QV2_SKIP_EXTRACT%"=="1" goto no_extract
if not exist "%ROOT%\disc\1ST_READ.BIN" goto no_disc
echo [extract] Skipped: the launcher has already extracted the disc into disc\
del /f /q "%ROOT%\qv2.exe" 2>nul
del /f /q "%ROOT%\qv2.ver" 2>nul

echo [1/3] Gerando codigo a partir de disc\1ST_READ.BIN (demo)
call :pause
echo [toolchain] Baixando o Python (demo: nada e baixado)
call :pause
echo [toolchain] Python pronto
call :pause
echo [toolchain] Baixando o compilador (demo: nada e baixado)
call :pause
if "%QV2_DEMO_FAIL%"=="toolchain" goto fail_toolchain
echo [toolchain] Extraindo o compilador (demo)
call :pause
echo [toolchain] Compilador pronto
call :pause
echo [2/5] Mapeando funcoes (demo)
call :pause
echo [3/5] Traduzindo codigo (demo)
call :pause
echo [4/5] Preparando a compilacao (demo)
call :pause
echo [2/3] Compilando o jogo (demo)
call :pause
set /a N=0
for %%F in (main boot memory cpu_sh4 timers audio_aica video_pvr input_maple gdrom save menu world physics actors) do call :compile %%F
if "%QV2_DEMO_FAIL%"=="plain" goto fail_plain
echo ligando qv2.exe
if "%QV2_DEMO_FAIL%"=="noexe" goto no_exe
copy /y "%~dp0demo\qv2demo.exe" "%ROOT%\qv2.exe" >nul
if errorlevel 1 goto no_game
if "%QV2_DEMO_FAIL%"=="badver" goto bad_ver
copy /y "%ROOT%\VERSION.txt" "%ROOT%\qv2.ver" >nul
if errorlevel 1 goto no_version
echo [3/3] Pronto: qv2.exe (demo game)
exit /b 0

:compile
echo compilando src\%1.c
set /a N+=1
set /a R=N %% 5
if "%R%"=="0" call :pause
exit /b 0

:pause
if defined QV2_DEMO_STEP goto step
if "%QV2_DEMO_FAST%"=="1" exit /b 0
ping -n 2 127.0.0.1 >nul
exit /b 0

:step
if exist "%QV2_DEMO_STEP%\go" goto stepped
ping -n 1 127.0.0.1 >nul
goto step
:stepped
del /f /q "%QV2_DEMO_STEP%\go" >nul 2>&1
exit /b 0

:no_exe
copy /y "%ROOT%\VERSION.txt" "%ROOT%\qv2.ver" >nul
echo [3/3] Pronto, but without qv2.exe (demo switch QV2_DEMO_FAIL=noexe)
exit /b 0

:bad_ver
echo 0.0.0-mismatch> "%ROOT%\qv2.ver"
echo [3/3] Pronto, with a qv2.ver that does not match (demo switch QV2_DEMO_FAIL=badver)
exit /b 0

:fail_toolchain
echo [toolchain] ERRO: could not download the compiler (demo switch QV2_DEMO_FAIL=toolchain)
exit /b 1

:fail_plain
echo src\actors.c: error: the demo build failed on purpose (demo switch QV2_DEMO_FAIL=plain)
exit /b 1

:no_extract
echo [extract] QV2_SKIP_EXTRACT is not 1: this demo script cannot extract a disc.
echo Start Quorvantel2.exe, which extracts the disc and then runs this script.
exit /b 1

:no_disc
echo [extract] disc\1ST_READ.BIN is missing: extract the disc with Quorvantel2.exe first.
exit /b 1

:no_game
echo The demo game launcher\demo\qv2demo.exe is missing.
exit /b 1

:no_version
echo VERSION.txt is missing from the launcher folder.
exit /b 1
