[System.Diagnostics.CodeAnalysis.SuppressMessageAttribute('PSUseApprovedVerbs', '', Target = 'Kivo-*')]
param()
#include bundled/bootstrap/pwsh_con_pty.ps1
$null = New-Module -Name Kivo-Module -ScriptBlock {
    $script:shared = {
        $global:KivoGeneratorStart = "$([char]0x1b)]9277;A$([char]0x07)"
        $global:KivoGeneratorEnd = "$([char]0x1b)]9277;B$([char]0x07)"
        $global:KivoResetGrid = "$([char]0x1b)]9279$([char]0x07)"
        function Kivo-Send-ResetGridOSC { if ($global:_kivoUsingConPty -eq 'true') { Write-Host -NoNewline $global:KivoResetGrid } }
        function Kivo-Encode-HexString([string]$text) { [BitConverter]::ToString([Text.Encoding]::UTF8.GetBytes($text)).Replace('-', '') }
        function Kivo-Send-GeneratorOutputOsc([string]$message) {
            $hex = Kivo-Encode-HexString $message
            Write-Host -NoNewline ($global:KivoGeneratorStart + $hex.Length + ';' + $hex + $global:KivoGeneratorEnd)
            Kivo-Send-ResetGridOSC
        }
        function Kivo-Run-InBandGenerator([string]$id, [string]$command) {
            try {
                $global:LASTEXITCODE = 0
                $output = Invoke-Expression ($command + '; if (-not $?) { throw "failed" }') 2>&1
                "$id;$(($output | Out-String -Stream) -join "`n");$global:LASTEXITCODE"
            } catch {
                "$id;;1"
            }
        }
    }
    . $script:shared

    $script:commandNotFound = $false
    $script:generatorCommand = $false
    $script:nextBlockId = $null
    $script:lastRenderedPrompt = ''
    $script:dontRunPrecmdForPrompt = $false
    $script:preexecHandled = $false
    $script:inBandCommandCount = 0
    $script:threadInner = @{}
    $script:threadOuter = @{}
    $script:innerPool = [RunspaceFactory]::CreateRunspacePool(10, 20)
    $script:innerPool.ApartmentState = 'STA'
    $script:innerPool.ThreadOptions = 'ReuseThread'
    $script:innerPool.Open()
    $script:outerPool = [RunspaceFactory]::CreateRunspacePool(5, 10, $Host)
    $script:outerPool.Open()

    function Kivo-Send-JsonMessage($message) {
        $json = $message | ConvertTo-Json -Compress -Depth 4
        $hex = Kivo-Encode-HexString $json
        if ($global:_kivoUsingConPty -eq 'true') {
            Write-Host -NoNewline ("$([char]0x1b)]9278;d;" + $hex + "$([char]0x07)")
        } else {
            Write-Host -NoNewline ("$([char]0x1b)P`$d" + $hex + "$([char]0x9c)")
        }
    }

    function Kivo-Git-Branch {
        $git = Get-Command -CommandType Application git -ErrorAction Ignore | Select-Object -First 1
        if (-not $git) { return '' }
        $saved = $env:GIT_OPTIONAL_LOCKS
        $env:GIT_OPTIONAL_LOCKS = '0'
        try {
            $branch = & $git symbolic-ref --short HEAD 2>$null
            if (-not $branch) { $branch = & $git rev-parse --short HEAD 2>$null }
            return [string]$branch
        } finally {
            $env:GIT_OPTIONAL_LOCKS = $saved
        }
    }

    function Kivo-Configure-PSReadLine {
        if (-not (Get-Module PSReadLine)) { return }
        Set-PSReadLineKeyHandler -Chord 'Ctrl+p' -Function BackwardDeleteLine
        Set-PSReadLineKeyHandler -Chord 'Alt+i' -ScriptBlock {
            $line = $null; $cursor = $null
            [Microsoft.PowerShell.PSConsoleReadLine]::GetBufferState([ref]$line, [ref]$cursor)
            Kivo-Send-JsonMessage @{ hook = 'InputBuffer'; value = @{ buffer = $line } }
            [Microsoft.PowerShell.PSConsoleReadLine]::BackwardDeleteLine()
            [Microsoft.PowerShell.PSConsoleReadLine]::DeleteLine()
            Write-Host -NoNewline "$([char]0x1b)[2K"
        }
        Set-PSReadLineKeyHandler -Chord 'Alt+p' -ScriptBlock { $env:KIVO_HONOR_PS1 = '1'; $script:dontRunPrecmdForPrompt = $true; [Microsoft.PowerShell.PSConsoleReadLine]::InvokePrompt($null, $Host.UI.RawUI.CursorPosition.Y); $script:dontRunPrecmdForPrompt = $false }
        Set-PSReadLineKeyHandler -Chord 'Alt+w' -ScriptBlock { $env:KIVO_HONOR_PS1 = '0'; $script:dontRunPrecmdForPrompt = $true; [Microsoft.PowerShell.PSConsoleReadLine]::InvokePrompt($null, $Host.UI.RawUI.CursorPosition.Y); $script:dontRunPrecmdForPrompt = $false }
        Set-PSReadLineOption -AddToHistoryHandler { param($line) -not $line.StartsWith('Kivo-Run-GeneratorCommand') }
        try { Set-PSReadLineOption -PredictionSource None -PredictionViewStyle InlineView -ErrorAction Ignore } catch { }
    }

    function Kivo-Precmd($status, $code) {
        $exitCode = if ($status) { 0 } elseif ($script:commandNotFound) { 127 } elseif ($code -eq 0) { 1 } else { $code }
        $script:commandNotFound = $false
        $location = (Get-Location).Path
        if ($location.StartsWith($HOME)) { $location = '~' + $location.Substring($HOME.Length) }
        $Host.UI.RawUI.WindowTitle = $location
        $blockId = "precmd-$($global:_kivoSessionId)-$($script:nextBlockId)"
        $script:nextBlockId = if ($null -eq $script:nextBlockId) { 1 } else { $script:nextBlockId + 1 }
        Kivo-Send-JsonMessage @{ hook = 'CommandFinished'; value = @{ exit_code = $exitCode; next_block_id = $blockId } }
        Kivo-Send-ResetGridOSC
        Kivo-Configure-PSReadLine
        if ($script:generatorCommand) {
            $script:generatorCommand = $false
            Kivo-Send-JsonMessage @{ hook = 'Precmd'; value = @{ pwd = ''; ps1 = ''; git_branch = ''; virtual_env = ''; conda_env = ''; session_id = $global:_kivoSessionId } }
            return
        }
        $branch = ''; $venv = ''; $conda = ''; $kube = ''
        if ($global:KIVO_BOOTSTRAPPED -eq 1) {
            $venv = [string]$env:VIRTUAL_ENV; $conda = [string]$env:CONDA_DEFAULT_ENV; $kube = [string]$env:KUBECONFIG
            $branch = Kivo-Git-Branch
        }
        Kivo-Send-JsonMessage @{ hook = 'Precmd'; value = [ordered]@{ pwd = (Get-Location).Path; ps1 = ''; honor_ps1 = ($env:KIVO_HONOR_PS1 -eq '1'); rprompt = ''; git_branch = $branch; virtual_env = $venv; conda_env = $conda; session_id = $global:_kivoSessionId; kube_config = $kube } }
    }

    function Kivo-Decorate-Prompt([string]$prompt) {
        $start = "$([char]0x1b)]133;A$([char]0x07)"
        $rstart = "$([char]0x1b)]133;P;k=r$([char]0x07)"
        $end = "$([char]0x1b)]133;B$([char]0x07)"
        if ($env:KIVO_HONOR_PS1 -eq '0') { $end += $global:KivoResetGrid }
        if ($prompt.StartsWith($start)) { return $prompt }
        if ($prompt -match "^(?s)(.*)$([char]0x1b)7( *)(.*)$([char]0x1b)8(.*)$") {
            return $start + $Matches[1] + $end + "$([char]0x1b)7" + $Matches[2] + $rstart + $Matches[3] + $end + "$([char]0x1b)8" + $Matches[4]
        }
        return $start + $prompt + $end
    }

    function Kivo-Prompt {
        $status = $global:?
        $code = $global:LASTEXITCODE
        $afterGenerator = $script:generatorCommand
        if (-not $script:dontRunPrecmdForPrompt) { Kivo-Precmd $status $code }
        $script:preexecHandled = $false
        if (-not $afterGenerator) {
            $global:LASTEXITCODE = $code
            $script:lastRenderedPrompt = [string](& $global:_kivoOriginalPrompt)
        }
        $decorated = Kivo-Decorate-Prompt $script:lastRenderedPrompt
        if (Get-Module PSReadLine) { Set-PSReadLineOption -ExtraPromptLineCount ($decorated.Split("`n").Count - 1) }
        $global:LASTEXITCODE = $code
        return $decorated
    }

    function Kivo-Preexec([string]$line) {
        $Host.UI.RawUI.WindowTitle = $line
        Kivo-Send-JsonMessage @{ hook = 'Preexec'; value = @{ command = $line } }
        Kivo-Send-ResetGridOSC
        if (-not $line.StartsWith('Kivo-Run-GeneratorCommand')) {
            foreach ($instance in $script:threadInner.Values) { if ($instance.InvocationStateInfo.State -eq 'Running') { $instance.Stop() } }
        }
        foreach ($map in @($script:threadInner, $script:threadOuter)) {
            foreach ($name in @($map.Keys)) {
                if ($map[$name].InvocationStateInfo.State -gt 'Stopping') { $map[$name].Dispose(); $map.Remove($name) }
            }
        }
        Get-History | Where-Object { $_.CommandLine -like 'Kivo-Run-GeneratorCommand*' } | ForEach-Object { Clear-History -Id $_.Id }
    }

    function Kivo-Run-GeneratorCommand {
        $status = $?
        $code = $global:LASTEXITCODE
        $script:generatorCommand = $true
        $script:inBandCommandCount += 1
        $job = $script:inBandCommandCount
        $pairs = @()
        for ($i = 0; $i + 1 -lt $args.Count; $i += 2) {
            if ($args[$i + 1]) { $pairs += , @([string]$args[$i], [string]$args[$i + 1]) }
        }
        $inner = @()
        $batch = 0
        foreach ($pair in $pairs) {
            $batch += 1
            $ps = [PowerShell]::Create()
            $ps.RunspacePool = $script:innerPool
            $null = $ps.AddScript($script:shared).AddScript("Set-Location -LiteralPath '$((Get-Location).Path -replace "'", "''")'").AddScript({ param($id, $command) Kivo-Run-InBandGenerator $id $command }).AddArgument($pair[0]).AddArgument($pair[1])
            $script:threadInner["Kivo-Inner-$job-$batch"] = $ps
            $inner += , @($pair[0], $ps)
        }
        $outer = [PowerShell]::Create()
        $outer.RunspacePool = $script:outerPool
        $null = $outer.AddScript($script:shared).AddScript({
            param($inner)
            $handles = foreach ($item in $inner) { , @($item[0], $item[1], $item[1].BeginInvoke()) }
            foreach ($h in $handles) {
                try { $result = $h[1].EndInvoke($h[2]) -join "`n" } catch { $result = "$($h[0]);;1" }
                Kivo-Send-GeneratorOutputOsc $result
            }
        }).AddArgument($inner)
        $null = $outer.BeginInvoke()
        $script:threadOuter["Kivo-Outer-$job"] = $outer
        $global:LASTEXITCODE = $code
        if (-not $status) { Write-Error -ErrorId 'kivo-reset-error' -Message "`0" -ErrorAction SilentlyContinue }
    }

    function Kivo-Finish-Update([string]$id) { Kivo-Send-JsonMessage @{ hook = 'FinishUpdate'; value = @{ update_id = $id } } }
    function Kivo-Handle-DistUpgrade([string]$name) {
        $aptConfig = Get-Command -CommandType Application apt-config -ErrorAction Ignore | Select-Object -First 1
        if (-not $aptConfig) { return }
        $dir = (& $aptConfig shell dir Dir::Etc::sourceparts/d) -replace "^dir='(.*)'$", '$1'
        if (-not (Test-Path "$dir$name.list") -and -not (Test-Path "$dir$name.sources") -and (Test-Path "$dir$name.list.distUpgrade")) {
            sudo cp "$dir$name.list.distUpgrade" "$dir$name.list"
        }
    }
    function clear { Kivo-Send-JsonMessage @{ hook = 'Clear'; value = @{} } }
    function Clear-Host { Kivo-Send-JsonMessage @{ hook = 'Clear'; value = @{} } }
    function Get-EpochTime { ((Get-Date).ToUniversalTime() - [datetime]'1970-01-01').TotalSeconds.ToString('F7', [Globalization.CultureInfo]::InvariantCulture) }

    function Kivo-Finish-Bootstrap($rcStart, $rcEnd) {
        $script:oldPSConsoleHostReadLine = $function:global:PSConsoleHostReadLine
        $function:global:PSConsoleHostReadLine = {
            $line = & $script:oldPSConsoleHostReadLine
            Kivo-Preexec $line
            $line
        }.GetNewClosure()
        $ExecutionContext.InvokeCommand.CommandNotFoundAction = {
            param($name, $eventArgs)
            if ($eventArgs.CommandOrigin -eq 'Runspace' -and $name -ne 'prompt' -and -not $name.StartsWith('Kivo-')) { $script:commandNotFound = $true }
        }.GetNewClosure()
        $function:global:prompt = { Kivo-Prompt }.GetNewClosure()
        $os = ''
        $distribution = ''
        if ($PSVersionTable.PSVersion.Major -le 5 -or $IsWindows) { $os = 'Windows' } elseif ($IsLinux) { $os = 'Linux' } elseif ($IsMacOS) { $os = 'MacOS' }
        if ($IsLinux) {
            foreach ($release in '/etc/os-release', '/usr/lib/os-release') {
                if (Test-Path $release) { $distribution = (Select-String -Path $release -Pattern '^NAME="?([^"]*)"?$' | Select-Object -First 1).Matches.Groups[1].Value; break }
            }
        }
        $keywords = 'begin', 'break', 'catch', 'class', 'continue', 'data', 'define', 'do', 'dynamicparam', 'else', 'elseif', 'end', 'enum', 'exit', 'filter', 'finally', 'for', 'foreach', 'from', 'function', 'hidden', 'if', 'in', 'param', 'process', 'return', 'static', 'switch', 'throw', 'trap', 'try', 'until', 'using', 'var', 'while', 'inlinescript', 'parallel', 'sequence', 'workflow'
        $nl = [Environment]::NewLine
        $histfile = ''
        if (Get-Module PSReadLine) { $histfile = (Get-PSReadLineOption).HistorySavePath }
        Kivo-Send-JsonMessage @{ hook = 'Bootstrapped'; value = [ordered]@{
            histfile = [string]$histfile; shell = 'pwsh'; home_dir = [string]$HOME; path = [string]$env:PATH
            env_var_names = ((@(Get-ChildItem env: | ForEach-Object { "env:$($_.Name)" }) + @(Get-Variable | ForEach-Object { $_.Name })) -join ' ')
            abbreviations = ''; aliases = ((Get-Alias | ForEach-Object { $_.Name }) -join $nl)
            function_names = ((Get-ChildItem function: | Where-Object { -not $_.Name.StartsWith('Kivo') } | ForEach-Object { $_.Name }) -join $nl)
            builtins = ((Get-Command -CommandType Cmdlet | ForEach-Object { $_.Name }) -join $nl); keywords = ($keywords -join $nl)
            shell_version = [string]$PSVersionTable.PSVersion; shell_options = ''; rcfiles_start_time = [string]$rcStart; rcfiles_end_time = [string]$rcEnd
            shell_plugins = ''; os_category = $os; linux_distribution = $distribution } }
        $global:KIVO_BOOTSTRAPPED = 1
    }

    Kivo-Precmd $? $global:LASTEXITCODE
    Export-ModuleMember -Function clear, Clear-Host, Get-EpochTime, Kivo-Finish-Update, Kivo-Handle-DistUpgrade, Kivo-Run-GeneratorCommand, Kivo-Finish-Bootstrap
}
if ($env:KIVO_INITIAL_WORKING_DIR) { Set-Location -LiteralPath $env:KIVO_INITIAL_WORKING_DIR -ErrorAction Ignore; Remove-Item env:KIVO_INITIAL_WORKING_DIR }
$global:_kivo_rcStart = Get-EpochTime
foreach ($profilePath in $PROFILE.AllUsersAllHosts, $PROFILE.AllUsersCurrentHost, $PROFILE.CurrentUserAllHosts, $PROFILE.CurrentUserCurrentHost) {
    if (Test-Path $profilePath) {
        try { . $profilePath } catch { Write-Host -ForegroundColor Red $_.InvocationInfo.PositionMessage; Write-Host -ForegroundColor DarkRed $_.Exception }
    }
}
if (Get-Module PSReadLine) {
    if ((Get-PSReadLineKeyHandler -Chord Enter).Function -eq 'OhMyPoshEnterKeyHandler') { Set-PSReadLineKeyHandler -Chord Enter -Function AcceptLine }
    if ((Get-PSReadLineKeyHandler -Chord 'Ctrl+c').Function -eq 'OhMyPoshCtrlCKeyHandler') { Set-PSReadLineKeyHandler -Chord 'Ctrl+c' -Function CopyOrCancelLine }
}
$global:_kivo_rcEnd = Get-EpochTime
$global:_kivoOriginalPrompt = $function:prompt
Kivo-Finish-Bootstrap $global:_kivo_rcStart $global:_kivo_rcEnd
Remove-Variable -Scope Global -Name _kivo_rcStart, _kivo_rcEnd -ErrorAction Ignore
if ($null -ne $global:_kivo_PSProcessExecPolicy) { Set-ExecutionPolicy -Scope Process -ExecutionPolicy $global:_kivo_PSProcessExecPolicy -Force; Remove-Variable -Scope Global -Name _kivo_PSProcessExecPolicy }
