import { startConsole } from './app/consoleStart';
import './index.css';

startConsole(document.getElementById('root')!);
