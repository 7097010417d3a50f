# fish completion for trasobot-cli: its commands, each command's options, and files for maps and logs.

set -l commands drive check plan
complete -c trasobot-cli -f
complete -c trasobot-cli -n "not __fish_seen_subcommand_from $commands" -a drive -d 'Jízda jako v okně'
complete -c trasobot-cli -n "not __fish_seen_subcommand_from $commands" -a check -d 'Kontrola jízdních záznamů'
complete -c trasobot-cli -n "not __fish_seen_subcommand_from $commands" -a plan -d 'Trasa s nejmenším počtem řádků'
complete -c trasobot-cli -n "not __fish_seen_subcommand_from $commands" -s h -l help -d 'Vypíše nápovědu'
complete -c trasobot-cli -n "not __fish_seen_subcommand_from $commands" -s V -l version -d 'Vypíše verzi'

# Maps and logs are files.
complete -c trasobot-cli -n "__fish_seen_subcommand_from $commands" -F
complete -c trasobot-cli -n "__fish_seen_subcommand_from $commands" -s h -l help -d 'Vypíše nápovědu'
complete -c trasobot-cli -n "__fish_seen_subcommand_from $commands" -l svg -r -F -d 'Obrázek mapy s trasou'
complete -c trasobot-cli -n "__fish_seen_subcommand_from $commands" -l json -d 'Výsledek jako objekt JSON'
complete -c trasobot-cli -n "__fish_seen_subcommand_from $commands" -s q -l quiet -d 'Nevypíše nic než chyby'
complete -c trasobot-cli -n "__fish_seen_subcommand_from $commands" -s j -l jobs -x -d 'Kolik vstupů najednou'
complete -c trasobot-cli -n "__fish_seen_subcommand_from drive plan" -s o -l out -r -F -d 'Kam uložit jízdní záznam'
complete -c trasobot-cli -n "__fish_seen_subcommand_from drive" -l max-moves -x -d 'Nejvýš tolik kliknutí na Krok'
complete -c trasobot-cli -n "__fish_seen_subcommand_from plan" -l memory -x -a '512M 1G 8G' -d 'Paměťový limit'
complete -c trasobot-cli -n "__fish_seen_subcommand_from plan" -l time -x -a '10 60 300' -d 'Časový limit v sekundách'
