import { startConsole } from './app/consoleStart';
import { followContrast } from './lib/contrast';
import './index.css';

followContrast();
startConsole(document.getElementById('root')!);
