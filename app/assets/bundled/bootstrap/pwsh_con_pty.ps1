# Whether this PowerShell runs under the Windows pseudoconsole (filled in when the script is assembled).
$global:_kivoUsingConPty = '@@USING_CON_PTY_BOOLEAN@@'
