begin
set -g _kivo_saved_private_mode $fish_private_mode
set -g fish_private_mode 1
set -g fish_autosuggestion_enabled 0
set -g DCS_START (printf '\eP$')
set -g DCS_JSON_MARKER d
set -g DCS_END (command printf '\234')
set -g OSC_START (printf '\e]')
set -g OSC_END (printf '\a')
set -g OSC_PARAM_SEPARATOR ';'
set -g RESET_GRID_OSC (printf '\e]9279\a')
set -g block_id 0
set -g _kivo_generator_pids
if set -q KIVO_INITIAL_WORKING_DIR; cd $KIVO_INITIAL_WORKING_DIR 2>/dev/null; set -e KIVO_INITIAL_WORKING_DIR; end
bind \cp 'commandline ""'

# A hook is written by programs, not by fish's builtins: a resize's SIGWINCH interrupts a
# builtin's write to the terminal, which fish then gives up ("write: Interrupted system call"),
# cutting the hook short.
function kivo_hex_encode_string
    command printf '%s\n' $argv[1] | command od -An -v -tx1 | command tr -d ' \n'
end
function kivo_send_json_message
    set -l hex (kivo_hex_encode_string $argv[1])
    if test "$KIVO_USING_WINDOWS_CON_PTY" = true
        command printf '%s9278;d;%s%s' $OSC_START $hex $OSC_END
    else
        command printf '%s%s%s%s' $DCS_START $DCS_JSON_MARKER $hex $DCS_END
    end
end
function kivo_maybe_send_reset_grid_osc
    if test "$KIVO_USING_WINDOWS_CON_PTY" = true
        printf '%s' $RESET_GRID_OSC
    end
end
function kivo_escape_json
    set -l s (string join \n -- $argv)
    set s (string replace -a -- '\\' '\\\\' $s | string collect)
    set s (string replace -a -- '"' '\\"' $s | string collect)
    set s (string replace -a -- \b '\\b' $s | string collect)
    set s (string replace -a -- \t '\\t' $s | string collect)
    set s (string replace -a -- \f '\\f' $s | string collect)
    set s (string replace -a -- \r '\\r' $s | string collect)
    set s (string replace -a -- \e '\\u001b' $s | string collect)
    set s (string replace -a -- \a '\\u0007' $s | string collect)
    # Every other control character as a \u escape; JSON allows none of them raw.
    if string match -qr -- '[\x01-\x1f]' $s
        for c in 01 02 03 04 05 06 0b 0e 0f 10 11 12 13 14 15 16 17 18 19 1a 1c 1d 1e 1f
            set s (string replace -a -- (printf "\x$c") "\\u00$c" $s | string collect)
        end
    end
    set s (string replace -a -- \n '\\n' $s | string collect)
    printf '%s' $s
end
function kivo_escape_prompt
    kivo_hex_encode_string (string join ' ' -- $argv)
end
function kivo_git
    env GIT_OPTIONAL_LOCKS=0 git $argv
end
function kivo_init_shell
    kivo_hex_encode_string '{"hook": "InitShell", "value": {"shell": "fish"}}'
end

function _kivo_run_generator_command_internal
    set -l escaped (string escape -- $argv[2])
    fish -c "set -g KIVO_USING_WINDOWS_CON_PTY '$KIVO_USING_WINDOWS_CON_PTY'; set -g RESET_GRID_OSC '$RESET_GRID_OSC'; set IFS ''; set -l out (begin; printf '%s;' $argv[1]; eval $escaped 2>&1; printf ';%s' \$status; end | command od -An -v -tx1 | command tr -d ' \n'); set -l len (env LC_ALL=C string length -- \$out); printf '\e]9277;A\a%s;%s\e]9277;B\a' \$len \$out; if test \"\$KIVO_USING_WINDOWS_CON_PTY\" = true; printf '%s' \$RESET_GRID_OSC; end" 2>/dev/null &
    set -l pid $last_pid
    set -g -a _kivo_generator_pids $pid
    function _kivo_generator_done_$pid --on-process-exit $pid --inherit-variable pid
        set -l index (contains -i -- $pid $_kivo_generator_pids)
        and set -e _kivo_generator_pids[$index]
        functions -e _kivo_generator_done_$pid
        kivo_maybe_send_reset_grid_osc
    end
end
function kivo_run_generator_command
    set -g _KIVO_GENERATOR_COMMAND 1
    _kivo_run_generator_command_internal $argv[1] $argv[2]
end

function kivo_preexec --on-event fish_preexec
    kivo_send_json_message "{\"hook\": \"Preexec\", \"value\": {\"command\": \"$(kivo_escape_json $argv)\"}}"
    kivo_maybe_send_reset_grid_osc
    if not string match -q -- 'kivo_run_generator_command*' $argv[1]
        for pid in $_kivo_generator_pids
            command kill -9 $pid 2>/dev/null
        end
        set -g _kivo_generator_pids
    end
end

function kivo_return
    return $argv[1]
end

function kivo_update_prompt_vars
    if not functions -q kivo_original_fish_prompt
        functions -c fish_prompt kivo_original_fish_prompt
    end
    if functions -q fish_right_prompt; and not functions -q kivo_original_fish_right_prompt
        functions -c fish_right_prompt kivo_original_fish_right_prompt
    end
    # The vi mode's indicator is drawn before the prompt, outside its marks: it moves inside them,
    # or, with Kivo's own prompt, is not drawn, as the prompt is not.
    if functions -q fish_mode_prompt; and not functions -q kivo_original_fish_mode_prompt
        functions -c fish_mode_prompt kivo_original_fish_mode_prompt
    end
    function fish_mode_prompt
    end
    if test "$KIVO_HONOR_PS1" = 0; or not set -q KIVO_HONOR_PS1
        # Only the end mark (the prompt was started before the preview): it tells the terminal
        # where the prompt ends and the typed command begins.
        function fish_prompt
            printf '\e]133;B\a'
        end
        function fish_right_prompt
        end
        return
    end
    function end_prompt
        printf '\e]133;B'
        if test "$KIVO_HONOR_PS1" != 1; and test "$KIVO_USING_WINDOWS_CON_PTY" = true
            printf '%s' $RESET_GRID_OSC
        end
        printf '\a'
    end
    # The marks are printed first; the user's prompts still read the command's $status.
    function fish_prompt
        set -l last_status $status
        printf '\e]133;A\a'
        if functions -q kivo_original_fish_mode_prompt
            kivo_return $last_status
            kivo_original_fish_mode_prompt
        end
        kivo_return $last_status
        kivo_original_fish_prompt
        end_prompt
    end
    if functions -q kivo_original_fish_right_prompt
        function fish_right_prompt
            set -l last_status $status
            printf '\e]133;P;k=r\a'
            kivo_return $last_status
            kivo_original_fish_right_prompt
            end_prompt
        end
    end
end
function kivo_change_prompt_modes_to_ps1
    set -gx KIVO_HONOR_PS1 1
    kivo_update_prompt_vars
    commandline -f repaint
end
function kivo_change_prompt_modes_to_kivo_prompt
    set -gx KIVO_HONOR_PS1 0
    kivo_update_prompt_vars
    commandline -f repaint
end

function kivo_command_finished
    kivo_send_json_message "{\"hook\": \"CommandFinished\", \"value\": {\"exit_code\": $argv[1], \"next_block_id\": \"precmd-$KIVO_SESSION_ID-$block_id\"}}"
    kivo_maybe_send_reset_grid_osc
    set -g block_id (math $block_id + 1)
end
# The command ends here, before fish draws anything for the next prompt (its mark of output
# without a final line feed, the user's own fish_prompt handlers): all of that belongs to the
# prompt, whose area the prompt start opens, not to the command's output.
function kivo_postexec --on-event fish_postexec
    kivo_command_finished $status
    set -g _kivo_command_finished 1
    if set -q KIVO_BOOTSTRAPPED; and not set -q _KIVO_GENERATOR_COMMAND
        kivo_start_prompt
    end
end
function kivo_start_prompt
    printf '\e]133;A\a'
    set -g _kivo_prompt_started 1
end
function kivo_precmd --on-event fish_prompt
    set -l exit_code $status
    # An empty command line runs nothing, so no postexec finished it.
    if set -q _kivo_command_finished
        set -e _kivo_command_finished
    else
        kivo_command_finished $exit_code
    end
    if set -q _KIVO_GENERATOR_COMMAND
        set -e _KIVO_GENERATOR_COMMAND
        kivo_send_json_message "{\"hook\": \"Precmd\", \"value\": {\"pwd\": \"\", \"ps1\": \"\", \"git_branch\": \"\", \"virtual_env\": \"\", \"conda_env\": \"\", \"session_id\": $KIVO_SESSION_ID}}"
        return
    end
    set -l pwd $PWD
    if set -q WSL_DISTRO_NAME
        set pwd (pwd -P)
    end
    set -l virtual_env ""
    set -l conda_env ""
    set -l git_branch ""
    if set -q KIVO_BOOTSTRAPPED
        set virtual_env "$VIRTUAL_ENV"
        set conda_env "$CONDA_DEFAULT_ENV"
        if command -q git
            set git_branch (kivo_git symbolic-ref --short HEAD 2>/dev/null)
            if test -z "$git_branch"
                set git_branch (kivo_git rev-parse --short HEAD 2>/dev/null)
            end
        end
    end
    kivo_update_prompt_vars
    set -l ps1 ""
    if test "$KIVO_HONOR_PS1" != 1
        set ps1 (kivo_escape_prompt (kivo_return $exit_code; kivo_original_fish_prompt))
    end
    # The prompt starts before its preview (postexec started it when a command ran).
    if set -q _kivo_prompt_started
        set -e _kivo_prompt_started
    else if set -q KIVO_BOOTSTRAPPED
        printf '\e]133;A\a'
    end
    kivo_send_json_message "{\"hook\": \"Precmd\", \"value\": {\"pwd\": \"$(kivo_escape_json $pwd)\", \"ps1\": \"$ps1\", \"rprompt\": \"\", \"git_branch\": \"$(kivo_escape_json $git_branch)\", \"virtual_env\": \"$(kivo_escape_json $virtual_env)\", \"conda_env\": \"$(kivo_escape_json $conda_env)\", \"session_id\": $KIVO_SESSION_ID}}"
    bind \cp 'commandline ""'
    bind \ep kivo_change_prompt_modes_to_ps1
    bind \ew kivo_change_prompt_modes_to_kivo_prompt
    bind \ei kivo_report_input
end

function kivo_report_input
    kivo_send_json_message "{\"hook\": \"InputBuffer\", \"value\": {\"buffer\": \"$(kivo_escape_json (commandline))\"}}"
    commandline ""
end
function clear
    kivo_send_json_message '{"hook": "Clear", "value": {}}'
end
function kivo_finish_update
    kivo_send_json_message "{\"hook\": \"FinishUpdate\", \"value\": {\"update_id\": \"$(kivo_escape_json $argv[1])\"}}"
end
function kivo_handle_dist_upgrade
    set -l dir (sh -c 'eval "$(apt-config shell dir Dir::Etc::sourceparts/d)"; printf %s "$dir"')
    if not test -f "$dir$argv[1].list"; and not test -f "$dir$argv[1].sources"; and test -f "$dir$argv[1].list.distUpgrade"
        sudo cp "$dir$argv[1].list.distUpgrade" "$dir$argv[1].list"
    end
end

function kivo_bootstrapped
    set -l data_home "$XDG_DATA_HOME"
    if test -z "$data_home"
        set data_home "$HOME/.local/share"
    end
    set -l vi_mode ""
    if test "$fish_key_bindings" = fish_vi_key_bindings
        set vi_mode 1
    end
    set -l os_category ""
    set -l linux_distribution ""
    switch (command uname 2>/dev/null)
        case Darwin
            set os_category MacOS
        case Linux
            set os_category Linux
            for release in /etc/os-release /usr/lib/os-release
                if test -f $release
                    set linux_distribution (command sed -n 's/^NAME="\{0,1\}\([^"]*\)"\{0,1\}$/\1/p' $release | command head -n 1)
                    break
                end
            end
    end
    kivo_send_json_message "{\"hook\": \"Bootstrapped\", \"value\": {\"histfile\": \"$(kivo_escape_json $data_home/fish/fish_history)\", \"shell\": \"fish\", \"home_dir\": \"$(kivo_escape_json $HOME)\", \"path\": \"$PATH\", \"abbreviations\": \"$(kivo_escape_json (abbr --show))\", \"aliases\": \"$(kivo_escape_json (alias))\", \"function_names\": \"$(kivo_escape_json (functions -an))\", \"env_var_names\": \"$(kivo_escape_json (set --names))\", \"builtins\": \"$(kivo_escape_json (builtin -n))\", \"keywords\": \"\", \"shell_version\": \"$FISH_VERSION\", \"vi_mode_enabled\": \"$vi_mode\", \"os_category\": \"$os_category\", \"linux_distribution\": \"$(kivo_escape_json $linux_distribution)\", \"wsl_name\": \"$(kivo_escape_json $WSL_DISTRO_NAME)\"}}"
end

if test "$KIVO_IS_LOCAL_SHELL_SESSION" = 1
    set -g _KIVO_SSH_REMOTE_SCRIPT '
#include bundled/bootstrap/ssh_wrapper_remote.sh
'
    # Interactive means: only options ssh knows (with their values) and exactly one positional
    # argument, the host; -T, -W or a remote command are not interactive.
    function is_interactive_ssh_session
        argparse 1 2 4 6 A a C f g K k M N n q s T t V v X x Y y b= c= D= e= F= i= L= l= m= O= o= p= R= S= W= w= -- $argv 2>/dev/null
        or return
        if set -q _flag_T; or set -q _flag_W
            return 1
        end
        test (count $argv) -eq 1
    end
    # Replaces the remote login by a shell that sends InitShell; local values reach the remote
    # side as hex digits only.
    function kivo_ssh_helper
        # ssh cannot start a control master in a folder that is not there: it is made for the
        # owner alone, as ssh makes ~/.ssh; without one the login is not wrapped.
        set -l dir "$SSH_SOCKET_DIR"
        if test "$dir" = "~"; or string match -q '~/*' -- "$dir"
            set dir "$HOME"(string sub -s 2 -- "$dir")
        end
        if not test -d "$dir"; and not command mkdir -p -m 700 "$dir" 2>/dev/null
            command ssh $argv
            return
        end
        set -l socket "$dir/$KIVO_SESSION_ID"
        set -l flag false
        test "$KIVO_USING_WINDOWS_CON_PTY" = true; and set flag true
        set -l honor 0
        test "$KIVO_HONOR_PS1" = 1; and set honor 1
        set -l trace ""
        set -q KIVO_SHELL_DEBUG_MODE; and test "$KIVO_SHELL_DEBUG_MODE" = 1; and set trace " -x"
        set -l hook_start '\033P\044d'
        set -l hook_end '\234'
        if test $flag = true
            set hook_start '\033]9278;d;'
            set hook_end '\007'
        end
        set -l identity '_kivo_user=$(command -p whoami 2>/dev/null || echo "$USER"); _kivo_host=$(command -p hostname 2>/dev/null || command -p uname -n 2>/dev/null); KIVO_SESSION_ID=$(printf "%s%07d" "$(command -p date +%s)" "$$")'
        set -l init_hook "_kivo_hex=\$(printf '{\"hook\": \"InitShell\", \"value\": {\"session_id\": %s, \"shell\": \"SHELL_NAME\", \"user\": \"%s\", \"hostname\": \"%s\"}}' \"\$KIVO_SESSION_ID\" \"\$_kivo_user\" \"\$_kivo_host\" | command -p od -An -v -tx1 | command -p tr -d ' \\n'); printf '$hook_start%s$hook_end' \"\$_kivo_hex\"; unset _kivo_user _kivo_host _kivo_hex"
        set -l zshenv " unsetopt ZLE RCS GLOBAL_RCS; $identity; KIVO_USING_WINDOWS_CON_PTY=$flag; KIVO_HONOR_PS1=$honor; "(string replace SHELL_NAME zsh -- $init_hook)
        set -l bashrc " command -p stty raw 2>/dev/null; HISTCONTROL=ignorespace; HISTIGNORE=' *'; $identity; KIVO_HONOR_PS1=$honor; KIVO_USING_WINDOWS_CON_PTY=$flag; if [ \"\$OSTYPE\" = msys ]; then KIVO_IS_GIT_BASH=true; else KIVO_IS_GIT_BASH=false; fi; "(string replace SHELL_NAME bash -- $init_hook)
        set -l ssh_hook_head "{\"hook\": \"SSH\", \"value\": {\"socket_path\": \"$(kivo_escape_json $socket)\", \"remote_shell\": \""
        set -l remote (string replace -a HOOK_START $hook_start -- $_KIVO_SSH_REMOTE_SCRIPT | string collect)
        set remote (string replace -a HOOK_END $hook_end -- $remote | string collect)
        set remote (string replace -a SSH_HOOK_HEAD (printf '%s' $ssh_hook_head | command od -An -v -tx1 | command tr -d ' \n') -- $remote | string collect)
        set remote (string replace -a BASHRC_HEX (printf '%s' $bashrc | command od -An -v -tx1 | command tr -d ' \n') -- $remote | string collect)
        set remote (string replace -a ZSHENV_HEX (printf '%s' $zshenv | command od -An -v -tx1 | command tr -d ' \n') -- $remote | string collect)
        set remote (string replace -a TRACE "$trace" -- $remote | string collect)
        command ssh -o ControlMaster=yes -o "ControlPath=$socket" -t $argv "$remote"
    end
    function ssh
        if is_interactive_ssh_session $argv
            kivo_send_json_message '{"hook": "PreInteractiveSSHSession", "value": {}}'
            if test "$KIVO_USE_SSH_WRAPPER" = 1
                kivo_ssh_helper $argv
                return
            end
        end
        command ssh $argv
    end
end

kivo_precmd
if status is-login; and not test -f "$HOME/.hushlogin"
    for motd in /etc/motd /run/motd /run/motd.dynamic /usr/lib/motd /usr/lib/motd.dynamic
        if test -r $motd
            command cat $motd
            break
        end
    end
end
kivo_bootstrapped
set -g KIVO_BOOTSTRAPPED 1
if test -n "$_kivo_saved_private_mode"
    set -g fish_private_mode $_kivo_saved_private_mode
else
    set -e fish_private_mode
end
set -e _kivo_saved_private_mode
# The greeting fish printed at its start went with the hidden bootstrap block; a login shell is
# the session's own, whose start the user never saw. A subshell showed its greeting already.
if status is-login
    if functions -q fish_greeting
        fish_greeting
    else if test -n "$fish_greeting"
        echo $fish_greeting
    end
end
end
