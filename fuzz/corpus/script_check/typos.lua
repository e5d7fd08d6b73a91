local s = star
function f() return s.gethtlm(1) end
_G[x] = 1
AddOneAlbumm()
